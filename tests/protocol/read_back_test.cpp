// A read-back agrees with a write by the value bytes, whatever words the two show.
#include "protocol/read_back.h"

#include <gtest/gtest.h>

#include "protocol/frame.h"
#include "protocol/registry.h"
#include "support/frames.h"

namespace kt83 {
namespace {

TEST(ReadBack, AgreesOnlyWhenTheBytesReadAreTheBytesWritten) {
    const struct {
        const char* paramId;
        const char* written;
        const char* readHex;
        const char* length;      // the identification length written with the content
        const char* difference;  // nullptr: agrees
    } cases[] = {
        {"000E01", "开启", "01", "", nullptr},
        // Any non-zero switch reads "开启": the text agrees, the value does not.
        {"000E01", "开启", "63", "", "000E01（被动模式）写入“开启”（01），读回“开启”（63）"},
        {"000802", "192.168.7.9", "0A000001", "",
         "000802（主服务IP）写入“192.168.7.9”（C0 A8 07 09），读回“10.0.0.1”（0A 00 00 01）"},
        // A value that decodes to no text shows its bytes.
        {"000813", "自建", "02", "", "000813（中心站方式）写入“自建”（00），读回02（无对应文本）"},
        // What the read recognises as the first public server is written as the own server.
        {"000813", "KT83服务器", "00", "", nullptr},
        {"000804", "", "00", "", nullptr},
        {"000804", "ab", "026162", "", nullptr},
        {"000804", "ab", "02616263", "", nullptr},  // bytes past the length are not the value
        {"000804", "ab", "026163", "", "000804（主域名）写入“ab”（02 61 62），读回“ac”（02 61 63）"},
        {"000804", "ab", "0261", "", "000804（主域名）写入“ab”（02 61 62），读回无数据（无对应文本）"},
        // The identification content: four bytes come back; the length says which count.
        {"000454", "4E2D", "4E2D6587", "2", nullptr},
        {"000454", "", "4E2D6587", "0", nullptr},
        {"000454", "4E2D", "4E2E6587", "2", "000454（识别内容）写入“4E2D”（4E 2D），读回“4E2E6587”（4E 2E 65 87）"},
        {"000454", "4E", "4E2D6587", "2", "000454（识别内容）写入“4E”（4E），读回“4E2D6587”（4E 2D 65 87）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.paramId) + " " + c.written + " " + c.readHex);
        const RegistryRow* row = FindRowByParamId(QLatin1String(c.paramId));
        ASSERT_NE(row, nullptr);
        const std::optional<QString> difference = ReadBackDifference(
            *row, QString::fromUtf8(c.written), test::ReplyFrame(c.paramId, c.readHex), QLatin1String(c.length));
        if (!c.difference) {
            EXPECT_EQ(difference, std::nullopt) << qPrintable(difference.value_or(QString()));
            continue;
        }
        EXPECT_EQ(difference.value_or(QString()), QString::fromUtf8(c.difference));
    }
}

}  // namespace
}  // namespace kt83
