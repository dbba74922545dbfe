#pragma once

#include "platform/foundation/String.h"

#include <memory>
#include <optional>
#include <vector>

namespace pf {

// A protocol the runtime knows by name: the operations it declares, each required or optional and on the instance
// or the class side, and the protocols it incorporates. Adopting classes list it by name (ClassBuilder::conformsTo);
// this is what a caller asks when it needs to know what the protocol itself declares.
class Protocol {
public:
    struct MethodDescription {
        String selector;
        bool required { false };
        bool instance { true };
    };

    Protocol(String name, std::vector<MethodDescription>, std::vector<String> incorporated = {});

    const String& name() const { return m_name; }
    const std::vector<MethodDescription>& methods() const { return m_methods; }
    const std::vector<String>& incorporatedProtocols() const { return m_incorporated; }

    // The declaration of the selector with exactly that required flag and side, here or in an incorporated
    // protocol (looked up by name when asked); none when there is no such declaration.
    std::optional<MethodDescription> methodDescription(const String& selector, bool required, bool instance) const;

private:
    String m_name;
    std::vector<MethodDescription> m_methods;
    std::vector<String> m_incorporated;
};

using ProtocolRef = std::shared_ptr<const Protocol>;

// The process's protocols by name. Registering a name again replaces the earlier declaration. Thread-safe.
namespace ProtocolRegistry {
    ProtocolRef registerProtocol(
        const String& name, std::vector<Protocol::MethodDescription>, std::vector<String> incorporated = {});
    // Null when no protocol of that name registered.
    ProtocolRef protocolNamed(const String& name);
} // namespace ProtocolRegistry

} // namespace pf
