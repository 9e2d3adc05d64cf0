/*
 * Builds the debug-output listener on the first call, and later calls return that same object.
 */
#include "cardgate_fixture.h"

DebugOutputListener &debug_output()
{
    static DebugOutputListener listener;
    return listener;
}
