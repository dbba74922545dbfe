/*
 * Compares two groups item by item, by pointer identity.
 */
#include "framework/Views/GVTopBar.h"

bool GVBarButtonItemsEqual(const GVBarButtonItems& left, const GVBarButtonItems& right)
{
    return left && right && *left == *right;
}
