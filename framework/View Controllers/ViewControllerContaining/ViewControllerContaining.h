#pragma once

#include "platform/runtime/Method.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace pf {
class Class;
}

// The one way the framework adds and removes child controllers. From release 5.0 on every gv_ operation forwards
// to the platform's containment; below it the load hook installs a fallback that keeps parent, children and the
// appearance bookkeeping as associated values of each controller (the parent held weakly) and forwards appearance,
// rotation and memory-warning calls to the children. Main thread only.
namespace ViewController_gv_ViewControllerContaining {

// The parent, or null.
std::shared_ptr<pf::ViewController> gv_parentViewController(pf::ViewController&);
std::vector<std::shared_ptr<pf::ViewController>> gv_childViewControllers(pf::ViewController&);
void gv_addChildViewController(pf::ViewController&, const std::shared_ptr<pf::ViewController>& child);
void gv_removeFromParentViewController(pf::ViewController&);
// Exists only to be exchanged by the fallback: from release 5.0 on it raises InternalInconsistencyException.
void gv_removeChildViewController(pf::ViewController&, const std::shared_ptr<pf::ViewController>& child);
// Climbs gv_parentViewController to the topmost ancestor, which presents (or dismisses) with no completion.
void gv_presentModalViewController(pf::ViewController&, const std::shared_ptr<pf::ViewController>&, bool animated);
void gv_dismissModalViewControllerAnimated(pf::ViewController&, bool animated);

// YES for view controllers in general; tab-bar and navigation controllers answer NO (their own extensions).
bool canHostChildViewControllers();
// The class operation as the receiver's class answers it.
bool canHostChildViewControllers(const pf::ViewController&);

// The load-time hook: installs the fallback below release 5.0. Runs its work once per process.
void load();
// Installs the 24 fallback operations in place of the platform's, in table order. At most once per process.
void performSwizzles();
// Installs one pair (fallback selector in place of platform selector), given the class's own method list.
void addMethodInPlaceOfMethodExistingMethodsCount(const pf::String& fallbackSelector,
    const pf::String& platformSelector, const std::vector<pf::Method>& existing, size_t count);
// The platform selectors the fallback replaces and their fallbacks, in installation order.
const std::vector<std::pair<pf::String, pf::String>>& replacedOperations();

} // namespace ViewController_gv_ViewControllerContaining

namespace TabBarController_GVViewControllerContaining {
bool canHostChildViewControllers();
}

namespace NavigationController_GVViewControllerContaining {
bool canHostChildViewControllers();
}

// Whether the list (of the given count) holds an entry with the method's selector; NO for a null method or count 0.
bool methodListContainsMethod(const std::vector<pf::Method>& methods, size_t count, const pf::Method* method);
// Raises an assertion failure for the first selector that instances of the class do not implement.
void assertInstancesRespondToSelectors(const pf::Class&, const std::vector<pf::String>& selectors, size_t count);

// Thin wrappers of platform appearance operations and the private orientation setter.
namespace ViewController_SPI_UIViewController {
void spi_beginAppearanceTransition(pf::ViewController&, bool isAppearing, bool animated);
void spi_endAppearanceTransition(pf::ViewController&);
void spi_cancelBeginAppearanceTransition(pf::ViewController&);
void spi_setInterfaceOrientation(pf::ViewController&, pf::InterfaceOrientation);
} // namespace ViewController_SPI_UIViewController
