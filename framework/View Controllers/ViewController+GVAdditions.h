#pragma once

#include "platform/ui/ViewController.h"

// Orientation choice, a recursive description of the gv_ containment tree and a backdrop group name.
// Main thread only.
namespace ViewController_GVAdditions {

// The device's orientation when it is 1 to 4, else the controller's interface orientation.
pf::InterfaceOrientation GVDeviceOrientation(const pf::ViewController&);
bool isSupportedInterfaceOrientation(pf::ViewController&, pf::InterfaceOrientation);
// The given orientation when supported; else GVDeviceOrientation when supported; else the first supported of 1,
// 3, 4, 2; else 1.
pf::InterfaceOrientation preferredInterfaceOrientationGivenOrientation(pf::ViewController&, pf::InterfaceOrientation);
// The controller's description with the gv_ children's below it, one tab deeper per level.
pf::String recursiveDescription(pf::ViewController&);
// "<%@:%p> Backdrop Group" with the class name and the address.
pf::String _backdropBarGroupName(const pf::ViewController&);
// The stored name, else one made (the platform offers no private group name here) and stored.
pf::String backdropGroupName(const pf::ViewController&);

// Size classes of the controller's trait collection, as for views.
bool isHorizontallySpecified(const pf::ViewController&);
bool isHorizontallyCompact(const pf::ViewController&);
bool isHorizontallyRegular(const pf::ViewController&);
bool isVerticallySpecified(const pf::ViewController&);
bool isVerticallyCompact(const pf::ViewController&);
bool isVerticallyRegular(const pf::ViewController&);

} // namespace ViewController_GVAdditions
