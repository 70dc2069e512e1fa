// A file system of the test's own over a folder, so that a read-only folder,
// a file system without a trash or one of another device can be made for
// real; mounted() is false where the test may not mount, and it is skipped.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace fv::test {

class OwnMount {
public:
    enum class Kind {
        tmpfs,           // a small memory file system
        read_only_view,  // the folder itself, seen read-only through a bind mount
        disk_image,      // a small ext2 disk image on a loop device, as a USB stick is
    };

    OwnMount(const std::filesystem::path& folder, Kind kind) : folder_(folder)
    {
        switch (kind) {
        case Kind::tmpfs: mounted_ = ::mount("tmpfs", path(), "tmpfs", 0, "size=1m") == 0; break;
        case Kind::read_only_view:
            mounted_ = ::mount(path(), path(), nullptr, MS_BIND, nullptr) == 0;
            if (mounted_ && ::mount(nullptr, path(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                unmount();
                mounted_ = false;
            }
            break;
        case Kind::disk_image: {
            image_ = folder_.string() + ".img";
            const std::string quiet = " >/dev/null 2>&1";
            mounted_ = std::system(("truncate -s 4M '" + image_ + "' && mke2fs -q -F '" + image_ + "'" + quiet +
                                    " && mount -o loop '" + image_ + "' '" + folder_.string() + "'" + quiet)
                                       .c_str()) == 0;
            break;
        }
        }
    }
    ~OwnMount()
    {
        if (mounted_)
            unmount();
        std::error_code ignored;
        if (!image_.empty())
            std::filesystem::remove(image_, ignored);
    }
    OwnMount(const OwnMount&) = delete;
    OwnMount& operator=(const OwnMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    const char* path() const { return folder_.c_str(); }
    void unmount() const { ::umount2(path(), MNT_DETACH); }

    std::filesystem::path folder_;
    std::string image_;
    bool mounted_ = false;
};

}  // namespace fv::test
