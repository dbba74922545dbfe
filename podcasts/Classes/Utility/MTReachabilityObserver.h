#pragma once

// What MTReachability tells its observers after every re-evaluation of the reachable flag, also when it did not
// change.
class MTReachabilityObserver {
public:
    virtual ~MTReachabilityObserver() = default;
    virtual void reachabilityChangedFrom(bool from, bool to) = 0;
};
