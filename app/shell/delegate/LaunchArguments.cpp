/*
 * Turns the command line into a single action by testing cases in order, the first match winning.
 * Anything that is not a known option must pass the callback router's check before it is kept as
 * the address.
 */
#include "app/shell/delegate/LaunchArguments.h"

#include "app/shell/delegate/UrlCallbackRouter.h"

namespace zo::kesk {

LaunchArguments LaunchArguments::parse(int argc, const char* const* argv)
{
    LaunchArguments arguments;
    if (argc <= 1)
        return arguments;
    // A null entry becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    const std::string first = argv[1] != nullptr ? argv[1] : "";
    // Tested before the options, so "--help --version" is refused and prints no usage.
    if (argc > 2) {
        arguments.action = Action::Refuse;
        arguments.error = "takes one argument at most";
    } else if (first == "--help" || first == "-h") {
        arguments.action = Action::PrintUsage;
    } else if (first == "--version") {
        arguments.action = Action::PrintVersion;
    } else if (!first.empty() && first[0] == '-') {
        arguments.action = Action::Refuse;
        arguments.error = "unknown option " + first;
    } else if (std::string reason; !UrlCallbackRouter::isAcceptable(first, reason)) {
        arguments.action = Action::Refuse;
        arguments.error = "not a sign-in address: " + reason;
    } else {
        // The action keeps its default, Run.
        arguments.url = first;
    }
    return arguments;
}

std::string LaunchArguments::usage(const char* program)
{
    return std::string("usage: ") + program
        + " [URL]\n"
          "  Starts Turnova DJ. A sign-in callback address ("
        + UrlCallbackRouter::kSoundCloudScheme + ": or " + UrlCallbackRouter::kUploadScheme
        + ":) goes to the running instance when\n"
          "  there is one; otherwise this start runs and takes it.\n"
          "  --help         prints this text\n"
          "  --version      prints the name and version\n";
}

} // namespace zo::kesk
