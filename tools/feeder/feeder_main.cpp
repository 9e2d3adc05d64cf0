// kestrova-feeder: writes the shared block as an input feeder does, for
// trying out a cabinet set-up without the companion app.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "argument_parsing.h"
#include "plain_output.h"
#include "version_option.h"
#include "block_mapping.h"
#include "feeder_actions.h"
#include "feeder_command.h"

int main(int argc, char **argv)
{
    use_plain_line_ends();
    if (answered_version_option(argc, argv, "kestrova-feeder")) return 0;
    FeederCommand command;
    try {
        command = parse_feeder_command(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError &error) {
        std::fprintf(stderr, "kestrova-feeder: %s\n", error.what());
        return 2;
    }
    if (std::holds_alternative<Help>(command)) {
        std::fputs(FEEDER_USAGE, stdout);
        return 0;
    }
    try {
        BlockMapping mapping;
        if (mapping.created() && !std::holds_alternative<Watch>(command)) {
            std::fprintf(stderr, "kestrova-feeder: note: no other program has the block open, so it ends with "
                                 "this command; start the game (or kestrova-host) first\n");
        }
        run_feeder_command(command, mapping.block());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kestrova-feeder: %s\n", error.what());
        return 1;
    }
    return 0;
}
