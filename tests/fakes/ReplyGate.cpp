/*
 * Plain atomic reads and writes of the gate's flag and arrival count.
 */
#include "tests/fakes/ReplyGate.h"

namespace fakes {

void ReplyGate::Open() { open_ = true; }

bool ReplyGate::IsOpen() const { return open_; }

void ReplyGate::Arrive() { ++arrivals_; }

int ReplyGate::Arrivals() const { return arrivals_; }

}  // namespace fakes
