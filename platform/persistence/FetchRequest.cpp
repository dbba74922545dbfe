/*
 * Renders a fetch request as one line of text giving entity, predicate, sort keys with their
 * direction, limit and the result type's number, while offset, grouping and the other settings
 * stay out.
 */
#include "platform/persistence/FetchRequest.h"

namespace pf {

String FetchRequest::description() const
{
    String text = "<FetchRequest: entity: " + m_entityName + "; predicate: ("
        + (m_predicate ? m_predicate->predicateFormat() : String("(null)")) + "); sortDescriptors: (";
    for (size_t i = 0; i < m_sortDescriptors.size(); ++i) {
        if (i)
            text += ", ";
        text += m_sortDescriptors[i].key() + (m_sortDescriptors[i].ascending() ? " ascending" : " descending");
    }
    return text + "); limit: " + String::number(m_fetchLimit)
        + "; type: " + String::number(static_cast<uint64_t>(m_resultType)) + ">";
}

} // namespace pf
