#pragma once

#include "framework/Bookshelf/GVBookshelfImageConfiguration.h"
#include "framework/Bookshelf/GVTopShelf.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/notifications/NotificationCenter.h"

#include <memory>
#include <optional>
#include <vector>

// The owner of the four shelf image sets (portrait, alternate portrait, landscape, alternate landscape): it creates
// each on demand with its own settings, hands out their images with fall-backs from the alternate sets to the
// normal ones, frees the images on a memory warning, and holds the one routine that writes a shelf image file.
// Main thread only, except writeCgImageRef.
class GVBookshelfImageGenerator : public pf::Object {
public:
    using ImageRef = std::shared_ptr<pf::Image>;
    using ImageArray = std::optional<std::vector<ImageRef>>;

    // The files go to the user's caches folder; memory warnings are observed from now on.
    GVBookshelfImageGenerator();
    ~GVBookshelfImageGenerator() override;
    pf::String className() const override { return "GVBookshelfImageGenerator"; }

    // What a generator without a configuration of its own renders from; none at first.
    static std::shared_ptr<GVBookshelfImageConfiguration> defaultConfiguration();
    static void setDefaultConfiguration(std::shared_ptr<GVBookshelfImageConfiguration>);

    void createWithSize(pf::Size size, bool isPad, bool isPortrait, double scale)
    {
        createWithSize(size, isPad, isPortrait, scale, false);
    }
    // The first creation for a slot wins; later ones change nothing. With synchronous writes the set reads or
    // renders its files before this returns. Without any configuration (its own or the default) nothing is created
    // and a line is logged: such a set could never render.
    void createWithSize(pf::Size, bool isPad, bool isPortrait, double scale, bool alternate);

    ImageArray portraitImageArray();
    ImageArray landscapeImageArray();
    ImageArray alternatePortraitImageArray();
    ImageArray alternateLandscapeImageArray();
    ImageRef portraitTopShelfImage();
    ImageRef landscapeTopShelfImage();
    ImageRef alternatePortraitTopShelfImage();
    ImageRef alternateLandscapeTopShelfImage();

    // Releases every set's images unless a write is queued or running.
    void memoryWarning(const pf::Notification&);
    void _releaseImages();

    // Writes the image to the path as the type ("public.jpeg" or "public.png") with quality 0.8 (0.7 before release
    // 4.0). Whatever is at the path and is no folder is replaced: a link is removed, never written through. Answers
    // whether the file was written; a folder at the path answers NO. Any thread.
    static bool writeCgImageRef(
        const std::shared_ptr<const pf::BitmapImage>&, const pf::String& path, const pf::String& type);

    const pf::String& outputDirectory() const { return m_outputDirectory; }
    void setOutputDirectory(const pf::String& directory) { m_outputDirectory = directory; }
    int64_t numberOfShelves() const { return m_numberOfShelves; }
    void setNumberOfShelves(int64_t count) { m_numberOfShelves = count; }
    bool useSynchronousWrites() const { return m_useSynchronousWrites; }
    void setUseSynchronousWrites(bool synchronous) { m_useSynchronousWrites = synchronous; }
    double shelfHeight() const { return m_shelfHeight; }
    void setShelfHeight(double height) { m_shelfHeight = height; }
    const std::shared_ptr<GVBookshelfImageConfiguration>& configuration() const { return m_configuration; }
    void setConfiguration(std::shared_ptr<GVBookshelfImageConfiguration> configuration)
    {
        m_configuration = std::move(configuration);
    }

private:
    std::shared_ptr<GVTopShelf>& slot(bool isPortrait, bool alternate);

    std::shared_ptr<GVTopShelf> m_portraitTopShelf;
    std::shared_ptr<GVTopShelf> m_alternatePortraitTopShelf;
    std::shared_ptr<GVTopShelf> m_landscapeTopShelf;
    std::shared_ptr<GVTopShelf> m_alternateLandscapeTopShelf;
    pf::String m_outputDirectory;
    int64_t m_numberOfShelves { 0 };
    bool m_useSynchronousWrites { false };
    double m_shelfHeight { 0 };
    std::shared_ptr<GVBookshelfImageConfiguration> m_configuration;
    pf::NotificationCenter::Token m_memoryWarningObserver;
};
