/*
 * Checks how a tapped frame becomes a monitor row and how that row becomes a tab-separated trace
 * line. Received and Sent wrap raw bytes with the link state that owned the line; DescribeFrame
 * then yields id, caption, operation, value, reason and an invalid flag. The bytes alone do not
 * settle the row: the owner, the awaited parameter and whether a sequence waits count too, so the
 * cases vary those around a few similar frames. Further tests cut replies at each length and fix
 * the trace format.
 */
#include "protocol/frame_description.h"

#include <gtest/gtest.h>

#include "protocol/frame.h"
#include "protocol/registry.h"
#include "protocol/run_state.h"
#include "support/frames.h"

namespace kt83 {
namespace {

using test::ReplyFrame;

// awaitedId and waiting are separate because a parameter can still be recorded when its wait is
// over: the acknowledgement with awaited 000E01 and waiting false is expected as "nobody waiting",
// not as a reply to the wrong parameter.
TappedFrame Received(const QByteArray& bytes, LinkState owner, const QString& awaitedId = QString(),
                     bool waiting = false) {
    TappedFrame frame;
    frame.direction = FrameDirection::Received;
    frame.bytes = bytes;
    frame.owner = owner;
    // Offsets 9 and 10 of a request hold the low identifier byte and the sub-code, so 000E02 is
    // awaited as 0E 02. With an empty id the field keeps its default.
    if (!awaitedId.isEmpty()) frame.awaited = ReadRequest(awaitedId).mid(9, 2);
    frame.sequenceWaiting = waiting;
    return frame;
}

// The direction stays at TappedFrame's default; the trace test below relies on that default being
// shown as 发.
TappedFrame Sent(const QByteArray& bytes, LinkState owner) {
    TappedFrame frame;
    frame.bytes = bytes;
    frame.owner = owner;
    return frame;
}

// Each frame decoded as the dispatcher reads it, in the columns the monitor and the trace show.
TEST(FrameTap, DescribesFramesAsTheDispatcherReadsThem) {
    // EncodeValue returns an optional that is dereferenced at once, so both texts must be ones it
    // accepts.
    const QByteArray serialSetting = *EncodeValue(QStringLiteral("000E00"), QStringLiteral("009600N,8,1"));
    const QByteArray passiveOn = *EncodeValue(QStringLiteral("000E01"), kOn);
    // invalid is independent of the decoded columns: the two joined replies still show the first
    // value, 17, yet the row is marked invalid and gives a reason.
    struct Case {
        const char* what;
        TappedFrame frame;
        QStringList columns;  // ParamId, caption, operation, value, reason
        bool invalid;
    };
    // How much a row shows depends on how far the frame could be read. Ten bytes stop before the
    // sub-code, so not even the id appears; thirteen bytes of 000E02 give the id and caption, but
    // one value byte of two leaves operation and value empty.
    const Case cases[] = {
        {"a read request",
         Sent(ReadRequest("000E02"), LinkState::SerialChannelQuery),
         {"000E02", "被动地址", "读", "", ""},
         false},
        {"a write shows its value as the overview does",
         Sent(WriteRequest("000E01", passiveOn), LinkState::SerialChannelSet),
         {"000E01", "被动模式", "写", "被动模式", ""},
         false},
        {"the serial setting as one settings text",
         Received((ReplyFrame("000E00") + serialSetting), LinkState::SerialChannelQuery, "000E00", true),
         {"000E00", "波特率", "应答", "9600,N,8,1", ""},
         false},
        {"a late reply while nobody waits is still decoded",
         Received(ReplyFrame("000E02", "0011"), LinkState::FullRead),
         {"000E02", "被动地址", "应答", "17", ""},
         false},
        {"a reply for another parameter while one is awaited",
         Received(ReplyFrame("000E02", "0011"), LinkState::FullRead, "000E01", true),
         {"000E02", "被动地址", "应答", "", "不是所等的应答，丢弃"},
         true},
        {"an acknowledgement nobody waits for",
         Received(ReplyFrame("000E02"), LinkState::WriteAll, "000E01", false),
         {"000E02", "被动地址", "应答", "", "无人等待，忽略"},
         true},
        {"the awaited acknowledgement",
         Received(ReplyFrame("000E02"), LinkState::WriteAll, "000E02", true),
         {"000E02", "被动地址", "应答", "", ""},
         false},
        {"the first part of a split reply",
         Received(ReplyFrame("000E02", "00").left(10), LinkState::FullRead, "000E02", true),
         {"", "", "", "", "数据不完整"},
         true},
        {"the rest of a split reply",
         Received(QByteArray::fromHex("0E0203001100"), LinkState::FullRead, "000E02", true),
         {"", "", "", "", "帧头不符"},
         true},
        {"a reply short of its value",
         Received(ReplyFrame("000E02", "00"), LinkState::FullRead, "000E02", true),
         {"000E02", "被动地址", "", "", "数据不完整"},
         true},
        {"two replies joined by the quiet time",
         Received(ReplyFrame("000E02", "0011") + (ReplyFrame("000E01") + passiveOn), LinkState::FullRead, "000E02",
                  true),
         {"000E02", "被动地址", "应答", "17", "多帧相连，只取第一帧"},
         true},
        {"anything while idle",
         Received(ReplyFrame("000E02", "0011"), LinkState::Idle),
         {"000E02", "被动地址", "", "", "无人等待，忽略"},
         true},
        {"the identity-change status",
         Received(ReplyFrame("000D04", "02"), LinkState::IdentityChange),
         {"000D04", "", "应答", "修改身份地址成功！", ""},
         false},
        {"user data stays raw both ways",
         Received(ReadRequest("000E02"), LinkState::Console),
         {"", "", "", "", ""},
         false},
        {"user data sent", Sent(ReadRequest("000E02"), LinkState::Console), {"", "", "", "", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameRow row = DescribeFrame(c.frame);
        EXPECT_EQ((QStringList{row.paramId, row.caption, row.operation, row.value, row.reason}), c.columns);
        EXPECT_EQ(row.invalid, c.invalid);
        // The bytes must come through unchanged whatever the verdict, since for user data they are
        // the only content the row has.
        EXPECT_EQ(row.bytes, c.frame.bytes);
    }
}

// A reply split anywhere before its end, inside the marker too, leaves a first piece that is the
// right beginning of a frame: the monitor calls it incomplete, never a wrong head. A piece that
// goes astray inside the marker is a wrong head.
TEST(FrameTap, TheFirstPieceOfASplitReplyIsIncompleteWhereverTheSplitFalls) {
    // paramId is what the complete reply must show; the probe's answer is eleven bytes, has no
    // parameter and so expects an empty one.
    const struct {
        const char* what;
        LinkState owner;
        QString awaited;
        QByteArray reply;
        QString paramId;
    } replies[] = {
        {"a two-byte value", LinkState::FullRead, "000E02", ReplyFrame("000E02", "0011"), "000E02"},
        {"a domain with its length", LinkState::FullRead, "000804", ReplyFrame("000804", "024142"), "000804"},
        {"an acknowledgement", LinkState::WriteAll, "000E02", ReplyFrame("000E02"), "000E02"},
        {"the identity-change status", LinkState::IdentityChange, "000D04", ReplyFrame("000D04", "02"), "000D04"},
        {"the probe's answer", LinkState::Connecting, "", test::FrameMarker() + test::Hex("07 00 00"), ""},
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.what);
        // The last pass takes the whole reply and is the only one that must be valid. The 000E02
        // value reply has 14 bytes, so splits 1 to 13 are incomplete. Split 12 is a bare header,
        // which under FullRead still lacks its value, while the same twelve bytes under WriteAll
        // are a complete acknowledgement.
        for (int split = 1; split <= r.reply.size(); ++split) {
            SCOPED_TRACE(split);
            const FrameRow row = DescribeFrame(Received(r.reply.left(split), r.owner, r.awaited, true));
            if (split == r.reply.size()) {
                EXPECT_FALSE(row.invalid) << qPrintable(row.reason);
                EXPECT_EQ(row.paramId, r.paramId);
            } else {
                EXPECT_TRUE(row.invalid);
                EXPECT_EQ(row.reason, QStringLiteral("数据不完整"));
            }
        }
    }
    // Marker bytes that go wrong, spelled out.
    for (const char* astray : {"4E", "4F3F2F1E", "4F3F2F1F5F6F01", "4F3F2F1F5F6F0104000E02"}) {
        // The strings go wrong at the first, fourth and seventh byte; the last one continues with
        // otherwise correct bytes, so a later match must not rescue a broken marker. While
        // connecting, the same bytes get the probe's own reason instead of the wrong-head one.
        SCOPED_TRACE(astray);
        const FrameRow row = DescribeFrame(Received(QByteArray::fromHex(astray), LinkState::FullRead, "000E02", true));
        EXPECT_EQ(row.reason, QStringLiteral("帧头不符"));
        const FrameRow probe = DescribeFrame(Received(QByteArray::fromHex(astray), LinkState::Connecting));
        EXPECT_EQ(probe.reason, QStringLiteral("不是连接应答"));
    }
}

TEST(FrameTap, ATraceLineIsTheRowsColumnsTabSeparated) {
    TappedFrame frame = Sent(WriteRequest("000E02", QByteArray::fromHex("0011")), LinkState::SerialChannelSet);
    frame.ms = 1234;
    // Eight columns need seven tabs, and the empty reason comes last, so the line ends in a tab.
    // The value bytes 00 11 appear as decimal 17.
    EXPECT_EQ(TraceLine(DescribeFrame(frame)),
              QStringLiteral("1234\t发\t4F 3F 2F 1F 5F 6F 00 04 00 0E 02 01 00 11\t000E02\t被动地址\t写\t17\t"));
    EXPECT_EQ(TraceColumns().size(), 8);
}

}  // namespace
}  // namespace kt83
