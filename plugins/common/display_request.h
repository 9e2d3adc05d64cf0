/* The request that keeps the game's display on. The players work the
 * cabinet's controls through the feeder, which the system does not count as
 * activity, so it would blank the screen for idleness mid-game. */
#ifndef KESTROVA_DISPLAY_REQUEST_H
#define KESTROVA_DISPLAY_REQUEST_H

/* Asks the system to keep the display on while the calling thread lives.
 * Each init calls it after mapping the block; the first that finds the block
 * mapped makes the request. A plug-in without the block asks nothing: it is
 * played from the keyboard then, which counts as activity by itself. */
void keep_display_on();

#endif
