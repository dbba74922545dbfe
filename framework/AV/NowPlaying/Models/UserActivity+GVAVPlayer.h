#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/UserActivity.h"
#include "platform/foundation/Value.h"

// Now-playing facts kept in a user activity's user information under fixed keys. The getters answer only values of
// the expected kind: an activity restored from outside may hold anything under these keys.
namespace UserActivity_GVAVPlayer {

// Installs setValueForKey as the key-value setter of every user activity in the process (once; later calls do
// nothing). The framework's load-time hook calls it, and so does every setter below.
void installValueSetter();

// A value that is not none is merged into the user information as a one-entry dictionary and the activity is marked
// as needing to be saved; none is ignored (nothing is removed, nothing marked).
void setValueForKey(pf::UserActivity&, const pf::Value&, const pf::String& key);

void setItemTitle(pf::UserActivity&, const pf::String&);
void setItemIdentifier(pf::UserActivity&, const pf::String&);
void setContainerTitle(pf::UserActivity&, const pf::String&);
void setContainerIdentifier(pf::UserActivity&, const pf::String&);
void setCurrentTime(pf::UserActivity&, double);

// Null when absent or not a string.
pf::String itemTitle(const pf::UserActivity&);
pf::String itemIdentifier(const pf::UserActivity&);
pf::String containerTitle(const pf::UserActivity&);
pf::String containerIdentifier(const pf::UserActivity&);
// 0 when absent, not a number, or not finite.
double currentTime(const pf::UserActivity&);

} // namespace UserActivity_GVAVPlayer
