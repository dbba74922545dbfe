#pragma once

namespace pf {

// Groups layer changes and animation starts. Animations added while a transaction is open start when it commits:
// their begin times resolve, animationDidStart is queued for the next main-queue turn and a one-shot clock timer is
// set for their end. Outside any explicit transaction an implicit one is opened, which commits at the end of the
// current main-queue turn. Explicit transactions nest; the outermost commit starts what was added inside. Main
// thread only.
class Transaction {
public:
    static void begin();
    static void commit();
    // Commits the implicit transaction now instead of at the end of the turn.
    static void flush();

    // While set, free-standing layers change at once and animation contexts make no animations.
    static bool disableActions();
    static void setDisableActions(bool);
    // The duration of the implicit actions of free-standing layers; 0.25 s by default.
    static double animationDuration();
    static void setAnimationDuration(double);
};

namespace testing {

    // Forgets open transactions, animation contexts and the context log (running animations stay on their layers).
    void resetAnimations();

} // namespace testing

} // namespace pf
