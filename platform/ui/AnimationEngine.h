#pragma once

#include "platform/foundation/String.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"

#include <functional>
#include <memory>
#include <vector>

namespace pf {

// An open view-animation context: what changes made inside it animate with, and whom to tell when the last of its
// animations ends (finished is the AND of theirs).
struct ViewAnimationContext {
    String name;
    void* context { nullptr };
    double duration { 0.2 };
    double delay { 0 };
    TimingFunction curve { TimingFunction::named(TimingFunction::Name::EaseInEaseOut) };
    bool beginsFromCurrentState { false };
    double repeatCount { 0 };
    bool autoreverses { false };
    std::function<void(bool finished)> completion;
    std::function<void(const String& name, void* context)> willStart;
    std::function<void(const String& name, bool finished, void* context)> didStop;
    // Kept alive until the context reports.
    ObjectRef delegate;

    int outstanding { 0 };
    bool finished { true };
    bool closed { false };
    bool started { false };
    bool reported { false };
};

// The process's animation engine: transactions, the start and end of animations on the clock, and the contexts.
// Internal to platform/ui. Main thread only.
class AnimationEngine {
public:
    static AnimationEngine& shared();

    void begin();
    void commit();
    void flush();
    bool disableActions() const;
    void setDisableActions(bool);
    double animationDuration() const;
    void setAnimationDuration(double);

    // Layer hooks.
    uint64_t nextSerial() { return m_nextSerial++; }
    void animationAdded(Layer&, uint64_t serial);
    // Called with a record taken off its layer (removal, replacement, or the layer going).
    void animationRemoved(const Layer::AnimationRecord&);
    bool wantsActions(const Layer&) const;
    // The layer's time runs differently now: the ends of the running animations of its tree are set again.
    void timingChanged(Layer&);
    void layerChanged(Layer&, const char* keyPath, const AnimationValue& old);

    // Contexts.
    bool animationsEnabled() const { return m_animationsEnabled; }
    void setAnimationsEnabled(bool enabled) { m_animationsEnabled = enabled; }
    ViewAnimationContext* currentContext() const { return m_contexts.empty() ? nullptr : m_contexts.back().get(); }
    void openContext(std::shared_ptr<ViewAnimationContext>);
    // Closes the innermost context; it reports when its last animation ends, or on the next turn when it has none.
    void closeContext();
    std::vector<String>& contextLog() { return m_contextLog; }

    void reset();
    // Commits the implicit transaction at the end of a turn the engine ran itself.
    void endOfTurn();

private:
    struct Pending {
        std::weak_ptr<Layer> layer;
        uint64_t serial;
    };
    struct Level {
        std::vector<Pending> pending;
        bool disableActions { false };
        double duration { Animation::defaultDuration };
    };

    Level& currentLevel();
    void commitLevel(Level&);
    void start(const Pending&);
    void scheduleEnd(const std::weak_ptr<Layer>&, uint64_t serial, double localEnd);
    void end(const std::weak_ptr<Layer>&, uint64_t serial);
    static void animationStopped(const std::shared_ptr<ViewAnimationContext>&, bool finished);
    static void report(const std::shared_ptr<ViewAnimationContext>&);

    friend class ContextAnimationDelegate;

    std::vector<Level> m_explicit;
    Level m_implicit;
    bool m_implicitOpen { false };
    uint64_t m_nextSerial { 1 };
    bool m_animationsEnabled { true };
    std::vector<std::shared_ptr<ViewAnimationContext>> m_contexts;
    std::vector<String> m_contextLog;
};

} // namespace pf
