// kestrova-feeder: writes the shared block as an input feeder does, for
// trying out a cabinet set-up without the companion app.
#include <exception>
#include <string>
#include <vector>

#include "argument_parsing.h"
#include "plain_output.h"
#include "version_option.h"
#include "block_mapping.h"
#include "console_output.h"
#include "feeder_actions.h"
#include "feeder_command.h"
#include "wide_arguments.h"

// Exit statuses follow the stage that failed: 2 for a bad command line, 1 for a failure with the
// block or the command, 0 otherwise.
int wmain(int argc, wchar_t **argv)
{
    use_plain_line_ends();
    if (answered_version_option(argc, argv, "kestrova-feeder")) return 0;
    FeederCommand command;
    try {
        command = parse_feeder_command(utf8_arguments(argc, argv));
    } catch (const UsageError &error) {
        complain("kestrova-feeder", error.what());
        return 2;
    }
    // Help is answered before the block is opened, so it works without one and creates none.
    if (std::holds_alternative<Help>(command)) {
        write_text(stdout, FEEDER_USAGE);
        return 0;
    }
    try {
        BlockMapping mapping;
        // A block this process had to create vanishes with it, so a single write would reach
        // nobody. Watch is exempt, since it stays running and can wait for others to join.
        if (mapping.created() && !std::holds_alternative<Watch>(command)) {
            complain("kestrova-feeder", "note: no other program has the block open, so it ends with this command; "
                                        "start the game (or kestrova-host) first");
        }
        // `mapping` stays in scope for the whole call, which keeps the reference to its block
        // valid.
        run_feeder_command(command, mapping.block());
    } catch (const std::exception &error) {
        complain("kestrova-feeder", error.what());
        return 1;
    }
    return 0;
}
