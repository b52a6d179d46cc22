// Where the fast line ends a reception: a whole reply lies within what arrived and is at least a
// frame head; a reception that is judged whole stays whole with more bytes after it, and its
// first `length` bytes are judged whole on their own.
#include "protocol/reception_shape.h"

#include <array>

#include "fuzz_support.h"
#include "protocol/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kt83;
    using fuzz::Require;
    if (size < 2) return 0;
    // First byte: who holds the line; second: the request's length.
    static const std::array<LinkState, 8> owners = {
        LinkState::Idle,    LinkState::Connecting, LinkState::FullRead,       LinkState::GprsQuery,
        LinkState::GprsSet, LinkState::WriteAll,   LinkState::IdentityChange, LinkState::Console};
    const LinkState owner = owners[data[0] % owners.size()];
    const int requestLength = data[1];
    const QByteArray rx = fuzz::Bytes(data + 2, size - 2);

    const ReceptionShape shape = ShapeOfReception(owner, rx, requestLength);
    if (shape.kind != ReceptionShape::Kind::Whole) return 0;
    Require(shape.length >= kValueOffset, "a whole reply shorter than a frame head");
    Require(shape.length <= rx.size(), "a whole reply longer than what arrived");
    const ReceptionShape alone = ShapeOfReception(owner, rx.left(shape.length), requestLength);
    Require(alone.kind == ReceptionShape::Kind::Whole && alone.length == shape.length,
            "a whole reply that is not whole on its own");
    const ReceptionShape more = ShapeOfReception(owner, rx + QByteArray(3, '\0'), requestLength);
    Require(more.kind == ReceptionShape::Kind::Whole && more.length == shape.length,
            "bytes after a whole reply changed where it ends");
    return 0;
}
