#pragma once

#include "platform/fs/Bundle.h"

#include <memory>

namespace pf {

// The interface toolkit's own resources, such as its click sounds ("Tink.aiff"). The toolkit ships none here, so
// it is null until the host or a test names a bundle. Safe from any thread.
std::shared_ptr<Bundle> toolkitBundle();
void setToolkitBundle(std::shared_ptr<Bundle>);

} // namespace pf
