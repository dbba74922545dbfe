/*
 * Builds the fetch property that returns, under the key "objectID", the fetched object's own id.
 */
#include "framework/Database/ExpressionDescription+GVAdditions.h"

namespace ExpressionDescription_GVAdditions {

pf::PropertyToFetch GVGrafelObjectIDExpression()
{
    return pf::PropertyToFetch("objectID", pf::Expression::evaluatedObject(), pf::AttributeType::ObjectID);
}

} // namespace ExpressionDescription_GVAdditions
