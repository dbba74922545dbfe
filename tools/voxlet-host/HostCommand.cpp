/*
 * Turns a class name and its properties into a command object that is ready to perform. Creation
 * checks the class, sets the request's entries and then the command-line words through
 * setProperty, and stops at the first failure. Exceptions raised by the property setters become
 * one-line reasons there.
 */
#include "tools/voxlet-host/HostCommand.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/KeyValueCoding.h"
#include "tools/voxlet-host/HostInput.h"

namespace {

// A reason may show a value over several indented lines; a usage error is one line.
std::string oneLine(const std::string& text)
{
    std::string line;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            // A space is only noted here and written before the next visible character, so leading
            // and trailing blanks vanish: "expected:\n    number" becomes "expected: number".
            space = !line.empty();
            continue;
        }
        if (space)
            line += ' ';
        space = false;
        line += c;
    }
    return line;
}

} // namespace

std::shared_ptr<HostCommand> HostCommand::create(
    const std::string& className, const pf::Dictionary& request, const Arguments& arguments, std::string& error)
{
    auto& registry = pf::ClassRegistry::shared();
    auto entry = registry.classNamed(className);
    if (!entry) {
        error = "unknown command class '" + className + "'";
        return nullptr;
    }
    // The protocol is checked before anything is created, so a class that is no command is never
    // instantiated. A null object also fails the cast below, which lets one message serve both
    // cases.
    pf::ObjectRef object
        = entry->conformsToProtocol(pf::AssistantServiceCommand::protocolName) ? entry->createInstance() : nullptr;
    auto* command = dynamic_cast<pf::AssistantServiceCommand*>(object.get());
    if (!command) {
        error = "class '" + className + "' is not a command class";
        return nullptr;
    }

    // The class key names the class and is not a property, so it is skipped.
    for (const auto& [key, value] : request) {
        if (key != pf::ClassRegistry::classKey && !setProperty(*object, key.utf8(), value, nullptr, className, error))
            return nullptr;
    }
    for (const auto& [key, text] : arguments) {
        if (!setProperty(*object, key, HostInput::readWord(text), &text, className, error))
            return nullptr;
    }
    // The command reference points to the object whose ownership moves in here, so it stays valid
    // as long as the HostCommand does.
    return std::shared_ptr<HostCommand>(new HostCommand(std::move(object), *command));
}

// The text is the original word of a command-line argument, or null for a request entry, which
// therefore gets no second try.
bool HostCommand::setProperty(pf::Object& object, const std::string& key, const pf::Value& value,
    const std::string* text, const std::string& className, std::string& error)
{
    auto& registry = pf::ClassRegistry::shared();
    try {
        try {
            registry.setValueForKey(object, value, key);
        } catch (const pf::Exception& exception) {
            // A word that reads as a JSON number or boolean may be meant as text: "refId=123".
            if (exception.name() != pf::String(pf::InvalidArgumentException) || !text || value.isString()
                || value.isArray() || value.isDictionary())
                throw;
            // If this attempt raises too, the outer handler reports it, just as it does what the
            // inner handler rethrows.
            registry.setValueForKey(object, pf::Value(*text), key);
        }
    } catch (const pf::Exception& exception) {
        if (exception.name() == pf::String(pf::UndefinedKeyException))
            error = "class '" + className + "' has no property '" + key + "'";
        else
            error = "bad value for '" + key + "': " + oneLine(exception.reason().utf8());
        return false;
    }
    return true;
}

void HostCommand::perform(pf::AssistantServiceCommand::Completion completion)
{
    m_command.performWithCompletion(std::move(completion), std::make_shared<pf::AssistantServiceHelper>());
}
