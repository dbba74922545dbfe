// voxlet-host: the stand-in voice assistant. See HostCommandLine::usage() for the command line.
#include "platform/foundation/Data.h"
#include "platform/plist/PropertyList.h"
#include "tools/voxlet-host/BundleLoader.h"
#include "tools/voxlet-host/HostCommandLine.h"
#include "tools/voxlet-host/IdentifierDemo.h"
#include "tools/voxlet-host/JSONWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum ExitStatus { Answered = 0, Failure = 1, UsageError = 2, NoAnswer = 3 };

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "voxlet-host: %s\n", message.c_str());
    return status;
}

// Property lists have no null: entries and elements that hold none are left out.
pf::Value withoutNulls(const pf::Value& value)
{
    if (value.isDictionary()) {
        pf::Dictionary result;
        for (const auto& [key, element] : value.dictionaryValue()) {
            if (!element.isNoneOrNull())
                result.set(key, withoutNulls(element));
        }
        return result;
    }
    if (value.isArray()) {
        pf::Array result;
        for (const auto& element : value.arrayValue()) {
            if (!element.isNoneOrNull())
                result.push_back(withoutNulls(element));
        }
        return result;
    }
    return value;
}

int print(const pf::Value& value, HostCommandLine::Format format)
{
    if (format == HostCommandLine::Format::JSON) {
        std::string text = JSONWriter::stringFromValue(value, true);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return Answered;
    }
    pf::ErrorRef error;
    auto data = pf::PropertyList::dataFromValue(withoutNulls(value), pf::PropertyList::Format::XML, &error);
    if (data.isNull())
        return fail(Failure,
            "cannot write the answer as a property list: "
                + (error ? error->localizedDescription().utf8() : std::string("unknown error")));
    std::fwrite(data.bytes(), 1, data.length(), stdout);
    return Answered;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    HostCommandLine commandLine;
    std::string error;
    if (!commandLine.parse(words, error))
        return fail(UsageError, error + " (see --help)");
    if (commandLine.mode() == HostCommandLine::Mode::Help) {
        std::fputs(HostCommandLine::usage(), stdout);
        return Answered;
    }
    if (commandLine.mode() == HostCommandLine::Mode::Identifiers
        && !IdentifierDemo::validate(commandLine.arguments(), error))
        return fail(UsageError, error + " (see --help)");

    // The platform's container lookups read their root from here.
    if (!commandLine.container().empty())
        setenv("VOXLET_CONTAINER_ROOT", commandLine.container().c_str(), 1);

    if (!BundleLoader::load(BundleLoader::bundlePath(), error))
        return fail(Failure, error);

    switch (commandLine.mode()) {
    case HostCommandLine::Mode::Identifiers:
        return print(IdentifierDemo::run(commandLine.arguments()), commandLine.format());
    case HostCommandLine::Mode::Sync:
        return fail(UsageError, "the bundle has no vocabulary sync handler");
    case HostCommandLine::Mode::Command:
        return fail(UsageError, "unknown command class '" + commandLine.commandClass() + "'");
    case HostCommandLine::Mode::Help:
        break;
    }
    return Answered;
}
