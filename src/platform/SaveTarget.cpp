// The file a save may replace on POSIX: the path walked as the kernel walks it, and the link rules.
#include "platform/SaveTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/UserDatabase.h"

namespace tess {

namespace {

namespace fs = std::filesystem;

// The way the kernel goes from a path to a file: each step looked at in turn, a link's
// text read and walked from the real folder it lies in, so ".." leaves that real folder
// and never the name the link was reached by.
struct TWalk {
    std::string Target;  // the file the kernel opens, in a real folder (no link on its way)
    bool Exists = false;
    bool FileLink = false;  // the last step was a link (the file itself is reached through one)
    std::string Stranger;   // the first link that is not ours (a folder's: not root's either)
    std::string Problem;    // set when the walk cannot be made
};

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

TWalk WalkAsTheKernel(const std::string& path) {
    TWalk walk;
    const uid_t self = ::geteuid();
    std::string folder;
    if (!path.empty() && path[0] == '/') {
        folder = "/";
    } else {
        std::error_code ec;
        folder = fs::current_path(ec).string();  // the kernel's own: no link in it
        if (ec) {
            walk.Problem = "the working folder cannot be known";
            return walk;
        }
    }
    std::vector<std::string> rest;  // the steps left, the next one last
    const auto push = [&rest](const std::string& text) {
        std::vector<std::string> steps;
        for (std::size_t begin = 0; begin <= text.size();) {
            const std::size_t end = std::min(text.find('/', begin), text.size());
            if (end > begin) steps.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
        rest.insert(rest.end(), steps.rbegin(), steps.rend());
    };
    push(path);
    for (int links = 0; !rest.empty();) {
        const std::string step = rest.back();
        rest.pop_back();
        if (step == ".") continue;
        if (step == "..") {
            folder = fs::path(folder).parent_path().string();
            continue;
        }
        const std::string next = Joined(folder, step);
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno == ENOENT && rest.empty()) {
                walk.Target = next;
                return walk;
            }
            walk.Problem = errno == ENOENT ? "the folder " + next + " does not exist"
                                           : next + ": " + std::strerror(errno);
            return walk;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) {
                walk.Problem = "it is reached through more than 40 symbolic links";
                return walk;
            }
            const bool last = rest.empty();
            walk.FileLink = walk.FileLink || last;
            const bool allowed = st.st_uid == self || (!last && st.st_uid == 0);
            if (!allowed && walk.Stranger.empty()) {
                walk.Stranger = next + " belongs to " + UserText(st.st_uid);
            }
            std::error_code ec;
            const std::string text = fs::read_symlink(next, ec).string();
            if (ec) {
                walk.Problem = "the symbolic link " + next + " cannot be read";
                return walk;
            }
            if (!text.empty() && text[0] == '/') folder = "/";
            push(text);
            continue;
        }
        if (rest.empty()) {
            walk.Target = next;
            walk.Exists = true;
            return walk;
        }
        if (!S_ISDIR(st.st_mode)) {
            walk.Problem = next + " is not a folder";
            return walk;
        }
        folder = next;
    }
    walk.Target = folder;  // the path names a folder
    walk.Exists = true;
    return walk;
}

// The first folder from `folder` up to "/" that someone other than `self` and root could
// change (writable by its group or others, without the sticky bit, or owned by another
// user); empty when there is none.
std::string OpenFolderOnTheWay(fs::path folder, uid_t self) {
    for (;;) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return folder.string() + " cannot be read";
        if (st.st_uid != self && st.st_uid != 0) {
            return folder.string() + " belongs to " + UserText(st.st_uid);
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
            return folder.string() + " may be changed by other users";
        }
        if (folder == folder.root_path() || folder.empty()) return {};
        folder = folder.parent_path();
    }
}

}  // namespace

TSaveTarget FindSaveTarget(const std::string& path) {
    const uid_t self = ::geteuid();
    const TWalk walk = WalkAsTheKernel(path);
    if (!walk.Problem.empty()) {
        return {path, walk.Problem + ". Nothing was written."};
    }
    if (!walk.FileLink && walk.Stranger.empty()) return {path, {}};
    std::string owner;
    bool ours = false;
    const fs::path target = walk.Target;
    if (walk.Exists) {
        struct stat st {};
        ::lstat(target.c_str(), &st);
        owner = "belongs to " + UserText(st.st_uid);
        ours = st.st_uid == self;
    } else {
        struct stat folderStat {};
        const bool folderKnown = ::stat(target.parent_path().c_str(), &folderStat) == 0;
        owner = "does not exist, in a folder that " +
                (folderKnown ? "belongs to " + UserText(folderStat.st_uid) : "is not there");
        ours = folderKnown && folderStat.st_uid == self;
    }
    const std::string open = ours ? OpenFolderOnTheWay(target.parent_path(), self) : "";
    if (walk.Stranger.empty() && ours && open.empty()) return {target.string(), {}};
    const std::string linkOwner =
        walk.Stranger.empty() ? "belongs to " + UserText(self) : walk.Stranger;
    const std::string way = open.empty() ? "" : " on a way that other users may change (" + open + ")";
    return {path, "it is a symbolic link (" + linkOwner + ") to " + target.string() + ", which " +
                      owner + way +
                      "; a link is followed only when the link and the file it names belong "
                      "to " + UserText(self) +
                      " and no other user may change the folders on the way. Nothing was "
                      "written."};
}

std::string UnwritableReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? std::string() : std::string("it cannot be looked at (") +
                                                     std::strerror(errno) + ")";
    }
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO (a named pipe), not a file";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
    if (!S_ISREG(st.st_mode)) return "it is not a plain file";
    if ((st.st_mode & 0222) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("it is read-only (mode ") + mode + ")";
    }
    if (!FileIsWritable(path)) return "it is not writable by " + UserText(::geteuid());
    return {};
}

}  // namespace tess
