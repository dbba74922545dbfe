#include "framework/Utilities/Error+GrafelExtras.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Value.h"
#include "platform/log/Log.h"

namespace Error_GrafelExtras {

pf::String ErrorBox::description() const
{
    return m_error ? m_error->description() : pf::String("(null)");
}

static pf::Value userInfoEntry(const pf::Error& error, const char* key)
{
    const pf::Value* value = error.userInfo().get(key);
    return value ? *value : pf::Value();
}

void logRecursively(const pf::Error& error)
{
    pf::Log log;
    log.log("Error %@\n%@\n%@\n%@\n%@\n%@", error.description(), error.localizedDescription(),
        userInfoEntry(error, "LocalizedFailureReason"), userInfoEntry(error, "LocalizedRecoverySuggestion"),
        userInfoEntry(error, "LocalizedRecoveryOptions"), pf::Value(error.userInfo()));
    const pf::Value* detailed = error.userInfo().get(DetailedErrorsKey);
    if (!detailed || !detailed->isArray() || detailed->arrayValue().empty())
        return;
    const auto& errors = detailed->arrayValue();
    log.log("----------------------- Sub-errors: %03lu", static_cast<unsigned long>(errors.size()));
    for (const auto& element : errors) {
        auto box = element.objectAs<ErrorBox>();
        if (box && box->error())
            logRecursively(*box->error());
        else
            log.log("Not an Error: %@", element);
    }
    log.log("-----------------------");
}

} // namespace Error_GrafelExtras
