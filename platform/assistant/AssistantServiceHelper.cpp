/*
 * Gives the helper a fixed class name in place of a registry lookup.
 */
#include "platform/assistant/AssistantServiceHelper.h"

#include "platform/foundation/String.h"

namespace pf {

String AssistantServiceHelper::className() const
{
    return "AssistantServiceHelper";
}

} // namespace pf
