#pragma once

#include "platform/persistence/FetchRequest.h"

namespace ExpressionDescription_GVAdditions {

// A property to fetch named "objectID": the evaluated object itself as an object id, so that dictionary results
// carry the id of their object.
pf::PropertyToFetch GVGrafelObjectIDExpression();

} // namespace ExpressionDescription_GVAdditions
