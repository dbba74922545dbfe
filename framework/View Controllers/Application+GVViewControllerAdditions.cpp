/*
 * Walks from the key window to its root view controller and describes the tree below it; a missing
 * window or root ends in an empty text.
 */
#include "framework/View Controllers/Application+GVViewControllerAdditions.h"
#include "framework/View Controllers/ViewController+GVAdditions.h"
#include "platform/ui/Window.h"

namespace Application_GVViewControllerAdditions {

pf::String debugVCHierarchyDescription()
{
    auto window = pf::Window::keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    return root ? ViewController_GVAdditions::recursiveDescription(*root) : pf::String();
}

} // namespace Application_GVViewControllerAdditions
