// The run's share of a host it shares with a game server.
#pragma once

// Unless `prioritaet normal` is set, puts the calling thread, and every thread
// it starts afterwards, into the batch scheduling class and the lowest
// best-effort I/O priority, so that a game server beside the run keeps its
// ticks. Call it before any thread is started; it never lowers what already is
// lower, and a host that refuses it leaves the run as it was started.
void prioritaet_senken();
