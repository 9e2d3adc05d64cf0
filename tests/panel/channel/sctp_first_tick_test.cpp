// usrsctp's timers before the process has made any association: a page's
// channel ticks from its offer on, and the first page's DTLS handshake may
// take longer than a tick (a lost datagram), so the panel's first ticks come
// before usrsctp is started. They must return at once. A program of its own,
// since usrsctp is started once per process and for good.
#include "sctp_association.h"

#include <gtest/gtest.h>

TEST(SctpFirstTick, TimersBeforeTheFirstAssociationReturn)
{
    channel::SctpAssociation::advance_timers(50);
    channel::SctpAssociation::advance_timers(50);
    // usrsctp starts, and its timers run, as before.
    channel::SctpAssociation association(
        5000, 5000, [](std::span<const uint8_t>) {}, [](uint16_t, uint32_t, std::span<const uint8_t>) {}, [](bool) {});
    channel::SctpAssociation::advance_timers(50);
}
