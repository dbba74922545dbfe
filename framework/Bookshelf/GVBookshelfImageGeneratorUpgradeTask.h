#pragma once

#include "framework/Bookshelf/GVBookshelfImageGenerator.h"
#include "framework/Utilities/GVUpgradeTask.h"

// Pre-renders the portrait and landscape shelf sets for the main screen with synchronous writes, so that the first
// display of the library finds the files in place. It renders from the generators' default configuration; without
// one it skips with a log line.
class GVBookshelfImageGeneratorUpgradeTask : public GVUpgradeTask {
public:
    void startTask() override;

    // The generator of the run in progress; none before and after.
    const std::shared_ptr<GVBookshelfImageGenerator>& imageProducer() const { return m_imageProducer; }

private:
    std::shared_ptr<GVBookshelfImageGenerator> m_imageProducer;
};
