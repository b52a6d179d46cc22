#pragma once

#include <cstdint>

namespace kt83 {

// What the dispatcher waits for (LinkState). Reading states are odd, writing states even.
inline constexpr int16_t kLinkIdle = -1;
inline constexpr int16_t kLinkConnecting = 0;
inline constexpr int16_t kLinkFullRead = 1;
inline constexpr int16_t kLinkWizard = 2;
inline constexpr int16_t kLinkSerialAddressQuery = 3;
inline constexpr int16_t kLinkSerialAddressSet = 4;
inline constexpr int16_t kLinkBasicQuery = 5;
inline constexpr int16_t kLinkBasicSet = 6;
inline constexpr int16_t kLinkSerialChannelQuery = 7;
inline constexpr int16_t kLinkSerialChannelSet = 8;
inline constexpr int16_t kLinkGprsQuery = 9;
inline constexpr int16_t kLinkGprsSet = 10;
inline constexpr int16_t kLinkSmsQuery = 11;
inline constexpr int16_t kLinkSmsSet = 12;
inline constexpr int16_t kLinkWriteAll = 20;
// The factory reset waits only for its own acknowledgement, so that a late acknowledgement is
// never taken for another sequence's reply.
inline constexpr int16_t kLinkFactoryReset = 22;
inline constexpr int16_t kLinkIdentityChange = 51;
inline constexpr int16_t kLinkConsole = 100;

// The states whose sequences move on with each accepted reply; only these take an advance step.
inline constexpr bool HasAdvanceStep(int16_t link) {
    return link == kLinkFullRead || link == kLinkWizard || (link >= kLinkSerialAddressQuery && link <= kLinkSmsSet) ||
           link == kLinkWriteAll || link == kLinkFactoryReset;
}

// The ParamText slots, by what they hold. Slots 0, 2, 8, 9, 18, 24, 32-34 and 49 are only kept in
// the parameter file.
namespace slot {
enum : int {
    ModuleVersion = 1,
    SmsGroupSwitch = 3,
    SmsPolicy = 4,
    SmsStart = 5,
    SmsLength = 6,
    SmsContent = 7,
    NetworkMode = 10,
    MainIp = 11,
    MainPort = 12,
    MainDomain = 13,
    ChannelMode = 14,
    StandbyIp = 15,
    StandbyPort = 16,
    StandbyDomain = 17,
    GprsGroupSwitch = 19,
    RegistrationFailures = 20,
    IntervalTime = 21,
    FailureCount = 22,
    Heartbeat = 23,
    PowerSaving = 25,
    ReceiveDelay = 26,
    WakeDelay = 27,
    ServerType = 28,
    IdentityAddress = 29,
    InnerCode = 30,
    GroupNumber = 31,
    SerialFormat = 35,
    PassiveMode = 36,
    PassiveAddress = 37,
    AppMode = 38,
    TargetAddress = 39,
    StartPosition = 40,
    AddressLength = 41,
    GroupMaximum = 42,
    AddressType = 43,
    PhoneNumber = 44,
    ChargeQuery = 45,
    RemoteSms = 46,
    RemoteGprs = 47,
    EchoTest = 48,
};
}  // namespace slot

}  // namespace kt83
