// voxlet-host: the stand-in voice assistant. See HostCommandLine::usage() for the command line.
#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/JSONWriter.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/plist/PropertyList.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "tools/voxlet-host/BundleLoader.h"
#include "tools/voxlet-host/HostCommand.h"
#include "tools/voxlet-host/HostCommandLine.h"
#include "tools/voxlet-host/HostInput.h"
#include "tools/voxlet-host/HostRunner.h"
#include "tools/voxlet-host/HostScenario.h"
#include "tools/voxlet-host/HostSync.h"
#include "tools/voxlet-host/IdentifierDemo.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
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
        std::string text = pf::JSONWriter::stringFromValue(value, true);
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

// Ends the process once the answer is out, without exit-time teardown: a request thread may never return, and
// queue threads may still be running.
[[noreturn]] void leave(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

[[noreturn]] void runRequest(const HostRunner::Body& body, HostCommandLine::Format format)
{
    auto outcome = HostRunner::run(body, HostRunner::timeout());
    int status;
    if (!outcome.exception.empty())
        status = fail(Failure, "the request raised " + outcome.exception);
    else if (!outcome.answer)
        status = fail(NoAnswer, "no answer within " + pf::JSONWriter::stringFromValue(HostRunner::timeout()) + " s");
    else {
        pf::Dictionary printed { { "result", *outcome.answer },
            { "service", pf::NowPlayingService::shared().record() } };
        status = print(printed, format);
    }
    // Queues may still be at work for the plug-in (a late reply, a dropped decode finishing): exit-time teardown
    // (OpenSSL's among it) must not run under them.
    leave(status);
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

    // The host only reads the app's library, as the plug-in does. It links its own copy of the library (for
    // `identifiers`), which the bundle's load hook does not reach.
    MTDB::setOpensDatabaseReadOnly(true);
    // The assistant's own classes exist before any bundle subclasses them.
    pf::registerAssistantClasses();
    if (!BundleLoader::load(BundleLoader::bundlePath(), error))
        return fail(Failure, error);

    switch (commandLine.mode()) {
    case HostCommandLine::Mode::Identifiers:
        return print(IdentifierDemo::run(commandLine.arguments()), commandLine.format());
    case HostCommandLine::Mode::Sync: {
        auto sync = HostSync::create(error);
        if (!sync)
            return fail(UsageError, error);
        if (!HostScenario::load(commandLine.scenario(), error))
            return fail(UsageError, error);
        const std::string* anchor = commandLine.hasAnchor() ? &commandLine.anchor() : nullptr;
        const std::string* validity = commandLine.hasValidity() ? &commandLine.validity() : nullptr;
        runRequest([sync, anchor, validity](HostRunner::Answer answer) { answer(sync->run(anchor, validity)); },
            commandLine.format());
    }
    case HostCommandLine::Mode::Command: {
        pf::Dictionary request;
        if (!commandLine.request().empty()) {
            pf::Value value = HostInput::readFile(commandLine.request(), error);
            if (value.isNone())
                return fail(UsageError, error);
            if (!value.isDictionary())
                return fail(UsageError, "request file '" + commandLine.request() + "' is not a dictionary");
            request = value.dictionaryValue();
        }
        auto command = HostCommand::create(commandLine.commandClass(), request, commandLine.arguments(), error);
        if (!command)
            return fail(UsageError, error);
        if (!HostScenario::load(commandLine.scenario(), error))
            return fail(UsageError, error);
        runRequest([command](HostRunner::Answer answer) { command->perform(std::move(answer)); }, commandLine.format());
    }
    case HostCommandLine::Mode::Help:
        break;
    }
    return Answered;
}
