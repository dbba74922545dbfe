#pragma once

class GVExpandingLabel;

// Told when an expanding label has gone from collapsed to expanded.
class GVExpandingLabelDelegate {
public:
    virtual ~GVExpandingLabelDelegate() = default;
    virtual void expandingLabelShouldExpand(GVExpandingLabel&) = 0;
};
