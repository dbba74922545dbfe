// libvoxletplatform.so is assembled from the service archives; this unit only gives the
// library a source of its own.
extern "C" const char* voxletPlatformName()
{
    return "voxletplatform";
}
