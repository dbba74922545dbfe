#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationProvider.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>

namespace annotations_test {

inline constexpr double startTime = 800000000; // seconds since the reference date, in 2026
inline constexpr const char* creator = "com~vornel~Pagrin";

// A fresh container with an annotation store, a context on it and a virtual clock standing at startTime.
class AnnotationStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual(startTime);
        provider = std::make_shared<KRAnnotationProvider>(false);
        context = provider->newManagedObjectContext();
    }
    void TearDown() override
    {
        context.reset();
        provider.reset();
        pf::testing::resetSharedInstances();
        pf::Clock::setReal();
    }

    KRAnnotationRef insert(const pf::String& assetID, const pf::String& uuid = pf::String())
    {
        return KRAnnotation::insertAnnotationWithAssetID(assetID, creator, uuid, *context);
    }
    // A new context on the same store, for reading back what was saved.
    pf::ManagedObjectContextRef freshContext() { return provider->newManagedObjectContext(); }
    void save() { ASSERT_TRUE(provider->saveManagedObjectContext(*context)); }
    static pf::Date now() { return pf::Date::now(); }

    testsupport::TemporaryContainer container;
    std::shared_ptr<KRAnnotationProvider> provider;
    pf::ManagedObjectContextRef context;
};

} // namespace annotations_test
