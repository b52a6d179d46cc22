#pragma once

#include <QByteArray>

#include "protocol/names.h"

namespace kt83 {

// How far a reception is from a whole reply, for a line that ends a reply as soon as it is whole
// rather than after a quiet time. No state, no I/O.
struct ReceptionShape {
    enum class Kind {
        Whole,     // the first `length` bytes are a whole reply; what follows is a reception of its own
        Growing,   // the start of a reply whose length is known, or not known yet: more is due
        Unframed,  // no reply head, or one whose length the protocol does not tell: a quiet time ends it
    };
    Kind kind = Kind::Unframed;
    int length = 0;
};

// owner: who holds the line (reading states know each reply's length from its row; a write's
// acknowledgement is taken to repeat the request's value, requestLength bytes in all).
ReceptionShape ShapeOfReception(LinkState owner, const QByteArray& rx, int requestLength);

}  // namespace kt83
