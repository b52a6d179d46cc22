#pragma once

#include <cstdint>

namespace kt83 {

// What the dispatcher waits for. The numbers are the protocol's own names for the states.
enum class LinkState : int16_t {
    Idle = -1,
    Connecting = 0,
    FullRead = 1,
    Wizard = 2,
    SerialAddressQuery = 3,
    SerialAddressSet = 4,
    BasicQuery = 5,
    BasicSet = 6,
    SerialChannelQuery = 7,
    SerialChannelSet = 8,
    GprsQuery = 9,
    GprsSet = 10,
    SmsQuery = 11,
    SmsSet = 12,
    WriteAll = 20,
    // The factory reset waits only for its own acknowledgement, so that a late acknowledgement is
    // never taken for another sequence's reply.
    FactoryReset = 22,
    IdentityChange = 51,
    Console = 100,
};

// The states in which a reply carries a value to store.
inline constexpr bool decodesReplies(LinkState link) {
    switch (link) {
        case LinkState::FullRead:
        case LinkState::SerialAddressQuery:
        case LinkState::BasicQuery:
        case LinkState::SerialChannelQuery:
        case LinkState::GprsQuery:
        case LinkState::SmsQuery:
        case LinkState::IdentityChange:
            return true;
        default:
            return false;
    }
}

// The states in which a reply only acknowledges a write.
inline constexpr bool isAwaitingAck(LinkState link) {
    switch (link) {
        case LinkState::Wizard:
        case LinkState::SerialAddressSet:
        case LinkState::BasicSet:
        case LinkState::SerialChannelSet:
        case LinkState::GprsSet:
        case LinkState::SmsSet:
        case LinkState::WriteAll:
        case LinkState::FactoryReset:
            return true;
        default:
            return false;
    }
}

// The states whose sequences move on with each accepted reply; only these take an advance step.
inline constexpr bool advancesOnReply(LinkState link) {
    return isAwaitingAck(link) || (decodesReplies(link) && link != LinkState::IdentityChange);
}

// The set state of a page's query state (the page's other sequence); Idle for any other state.
inline constexpr LinkState setStateFor(LinkState query) {
    switch (query) {
        case LinkState::SerialAddressQuery:
            return LinkState::SerialAddressSet;
        case LinkState::BasicQuery:
            return LinkState::BasicSet;
        case LinkState::SerialChannelQuery:
            return LinkState::SerialChannelSet;
        case LinkState::GprsQuery:
            return LinkState::GprsSet;
        case LinkState::SmsQuery:
            return LinkState::SmsSet;
        default:
            return LinkState::Idle;
    }
}

// The paramText slots, by what they hold. Slots 0, 2, 8, 9, 18, 24, 32-34 and 49 are only kept in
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
