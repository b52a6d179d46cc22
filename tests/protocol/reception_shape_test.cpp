/*
 * Checks how the bytes received so far are judged: Whole with a length, Growing while they may
 * still become a reply, or Unframed when no end can be told from them. ShapeOfReception gets the
 * owner of the line and the length of the request as well, because a read reply is measured by its
 * registry row and a write acknowledgement by the request it answers.
 */
#include "protocol/reception_shape.h"

#include <gtest/gtest.h>

#include "support/frames.h"

namespace kt83 {
namespace {

using Kind = ReceptionShape::Kind;
using test::Hex;
using test::ReplyFrame;

// Where a reception ends on a line that takes a reply as soon as it is whole.
TEST(ReceptionShape, AReplyEndsWhereItsRowSaysAndNowhereElse) {
    const QByteArray version = ReplyFrame("000000", "313233343536");  // six bytes
    const QByteArray ip = ReplyFrame("000802", "C0A80001");           // four bytes
    // The length byte makes this 12 + 1 + 5 = 18 bytes; cut at 16 it has only three of its five
    // characters and must still be Growing.
    const QByteArray domain = ReplyFrame("000804", "05") + "a.cn1";   // a length byte, then five
    struct Case {
        const char* what;
        LinkState owner;
        QByteArray rx;
        // This matters for acknowledgements. After a 16-byte write, 16 bytes are Whole but the
        // bare 12-byte header is Unframed, not Growing; after a 12-byte request the same header is
        // Whole.
        int requestLength;
        // Growing needs a correct beginning: three marker bytes qualify, while a wrong first byte
        // is Unframed even with the rest intact.
        Kind kind;
        int length;
    } const cases[] = {
        {"a whole value", LinkState::FullRead, version, 12, Kind::Whole, 18},
        {"a value and junk after it", LinkState::FullRead, version + Hex("0000FF"), 12, Kind::Whole, 18},
        {"two replies joined", LinkState::GprsQuery, ip + ip, 12, Kind::Whole, 16},
        {"a value not all in", LinkState::FullRead, version.left(15), 12, Kind::Growing, 0},
        {"a head not all in", LinkState::FullRead, version.left(10), 12, Kind::Growing, 0},
        {"the start of the marker", LinkState::FullRead, version.left(3), 12, Kind::Growing, 0},
        {"a domain name before its length byte", LinkState::GprsQuery, domain.left(12), 12, Kind::Growing, 0},
        {"a domain name short of its text", LinkState::GprsQuery, domain.left(16), 12, Kind::Growing, 0},
        {"a whole domain name", LinkState::GprsQuery, domain, 12, Kind::Whole, 18},
        {"the identity status", LinkState::IdentityChange, test::StatusFrame(2), 12, Kind::Whole, 13},
        {"the probe's answer", LinkState::Connecting, version, 12, Kind::Whole, 18},
        {"junk", LinkState::FullRead, Hex("00FF10"), 12, Kind::Unframed, 0},
        {"a damaged marker", LinkState::FullRead, Hex("4E") + version.mid(1), 12, Kind::Unframed, 0},
        {"the request echoed", LinkState::FullRead, test::ReadFrame("000000"), 12, Kind::Unframed, 0},
        {"a row the registry lacks", LinkState::FullRead, ReplyFrame("00FF77", "01020304"), 12, Kind::Unframed, 0},
        {"an acknowledgement repeating the value", LinkState::WriteAll, ip, 16, Kind::Whole, 16},
        {"an acknowledgement before its value", LinkState::WriteAll, ip.left(12), 16, Kind::Unframed, 0},
        {"an acknowledgement of a request without a value", LinkState::FactoryReset, ip.left(12), 12, Kind::Whole, 12},
        {"user data", LinkState::Console, version, 12, Kind::Unframed, 0},
        {"nobody waiting", LinkState::Idle, version, 12, Kind::Unframed, 0},
    };
    for (const Case& c : cases) {
        const ReceptionShape shape = ShapeOfReception(c.owner, c.rx, c.requestLength);
        EXPECT_EQ(shape.kind, c.kind) << c.what;
        // The length has a meaning only for Whole, where it counts the first reply alone: 16 of
        // the 32 bytes when two are joined. The zeros in the other cases are not compared.
        if (c.kind == Kind::Whole) {
            EXPECT_EQ(shape.length, c.length) << c.what;
        }
    }
}

}  // namespace
}  // namespace kt83
