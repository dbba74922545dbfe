#include "framework/Utilities/GVAutoreleasePool.h"

GVAutoreleasePool::~GVAutoreleasePool()
{
    resetPool();
}

void GVAutoreleasePool::setTarget(const std::shared_ptr<pf::Object>& target, Action action, void* context)
{
    m_target = target;
    m_action = std::move(action);
    m_context = context;
}

void GVAutoreleasePool::increaseCount()
{
    ++m_count;
    if (m_count < m_maxCount)
        return;
    resetPool();
}

void GVAutoreleasePool::resetPool()
{
    if (m_count == 0)
        return;
    auto target = m_target.lock();
    if (target && m_action)
        m_action(*target, m_context);
    m_count = 0;
}
