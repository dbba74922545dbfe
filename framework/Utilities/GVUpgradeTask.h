#pragma once

#include "framework/Utilities/GVOperation.h"

// Names for notifications about upgrade tasks; nothing in the framework posts them.
inline constexpr char kGVUpgradeTaskStarted[] = "kGVUpgradeTaskStarted";
inline constexpr char kGVUpgradeTaskProgress[] = "kGVUpgradeTaskProgress";
inline constexpr char kGVUpgradeTaskFinished[] = "kGVUpgradeTaskFinished";

// One piece of a launch's upgrade work; subclasses put it in startTask().
class GVUpgradeTask : public GVOperation {
public:
    void performOperation() override { startTask(); }
    virtual void startTask() { }
};

// An upgrade task that runs a closure.
class GVBlockUpgradeTask : public GVUpgradeTask {
public:
    explicit GVBlockUpgradeTask(std::function<void()> block)
        : m_block(std::move(block))
    {
    }
    void startTask() override
    {
        if (m_block)
            m_block();
    }

private:
    std::function<void()> m_block;
};
