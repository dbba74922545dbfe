#include "compactord/Compactord.h"
#include "platform/dispatch/RunLoop.h"

#include <iostream>

int main(int argc, char* argv[])
{
    auto options = compactord_parse_options(argc, argv, std::cerr);
    if (!options)
        return 1;
    if (int status = compactord_start(*options, std::cout))
        return status;
    // A run ends the process through the scheduler's clean exit.
    pf::dispatch::RunLoop::runMain();
    return 0;
}
