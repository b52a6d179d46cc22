#pragma once

#include <QStringList>
#include <memory>

#include "link/sequences.h"
#include "link/write_list.h"

namespace kt83 {

class Session;

// The jobs a program that works one module step after step starts on its session: each paced
// as the window's full read and write-all are, each reaching finished() or failed() once, after
// which no reply reaches it (a late answer resumes nothing). The caller owns the job; one that
// ends mid-run goes with cancel().
class LinkClient {
public:
    explicit LinkClient(Session& session) : session_(session) {}

    std::unique_ptr<ReadSequence> read(const QStringList& paramIds) const;
    std::unique_ptr<WriteSequence> write(const WriteList& entries) const;
    std::unique_ptr<FactoryReset> reset() const;

private:
    Session& session_;
};

}  // namespace kt83
