/*
 * Presents a folder tree of audio files as a music library with songs, playlists and cover
 * pictures. files() walks the tree; songs() and listingStamp() build on it, and playlists() and
 * artwork() start from songs(). Results are not kept, so each of these calls walks the folder
 * again, and songs() opens each song file to read its tags. A song is identified by its absolute
 * path: its id is a hash of the path, and its address is a file URL from which the path is
 * recovered.
 */
#include "core/media/MusicFolderLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>

#include "core/media/WaveDataExtent.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"

namespace zo::kesk {

namespace fs = std::filesystem;

namespace {

const char* const kSongExtensions[]
    = { ".mp3", ".m4a", ".aac", ".flac", ".wav", ".aif", ".aiff", ".ogg", ".opus", ".wma" };

// The dot is kept, to match the table above: "Song.MP3" gives ".mp3". The characters pass as
// unsigned char because std::tolower is undefined for negative values, which bytes of UTF-8 names
// can be.
std::string lowerExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string text(const TagLib::String& value)
{
    // True asks TagLib for UTF-8 rather than Latin-1.
    return value.to8Bit(true);
}

// "3/12" -> 3 and 12.
void parseNumberPair(const std::string& value, int32_t& number, int32_t& count)
{
    // atoi stops at the slash. An empty value gives 0, while count keeps its old value when there
    // is no slash.
    number = std::atoi(value.c_str());
    const size_t slash = value.find('/');
    if (slash != std::string::npos)
        count = std::atoi(value.c_str() + slash + 1);
}

// The rating (0..255) of a popularimeter frame as 0..5 stars.
int32_t stars(int rating)
{
    if (rating <= 0)
        return 0;
    // Whole division in steps of 51: 64 gives 95 / 51 = 1, 128 gives 159 / 51 = 3, 196 gives 4 and
    // 255 gives 5. The lower clamp lifts ratings 1 to 19, which would come out as 0, to one star.
    return std::clamp((rating + 31) / 51, 1, 5);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    // Compares whole path components, so "/music2/a.mp3" is not inside "/music" although the text
    // starts alike. Both paths must be normalised first, since a ".." is compared as a plain name.
    // The folder itself counts as inside.
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

} // namespace

MusicFolderLibrary::MusicFolderLibrary(std::string folder)
{
    // Songs are addressed by "file://" URLs of absolute paths, and their ids
    // hash the path: a folder given relative to the working folder is made
    // absolute once, here.
    fs::path path(std::move(folder));
    std::error_code error;
    if (!path.empty() && path.is_relative()) {
        const fs::path absolute = fs::absolute(path, error);
        if (!error) {
            path = absolute;
        }
    }
    // The trailing slashes go because a path ending in one has an empty last component, which
    // isInside() would fail to match. The size test keeps the root folder "/".
    m_folder = path.lexically_normal().string();
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
}

std::string MusicFolderLibrary::defaultFolder()
{
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home ? home : "";
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset, as the XDG base directory rules ask.
    const std::string config = configHome && *configHome ? configHome : homeFolder + "/.config";
    std::string listed;
    zo::vekit::readRegularFile(config + "/user-dirs.dirs", listed);
    std::istringstream dirs(listed);
    std::string line;
    while (std::getline(dirs, line)) {
        static const std::string kKey = "XDG_MUSIC_DIR=\"";
        // rfind with position 0 tests the start of the line only, so a commented-out setting does
        // not match.
        if (line.rfind(kKey, 0) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        // With HOME as /home/u, the line XDG_MUSIC_DIR="$HOME/Musik" gives "/home/u/Musik"; 5 is
        // the length of "$HOME".
        if (value.rfind("$HOME", 0) == 0)
            value = homeFolder + value.substr(5);
        // The first absolute path wins. A relative one is passed over, and with none found the
        // folder is Music under the home folder.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return homeFolder + "/Music";
}

bool MusicFolderLibrary::isAuthorised() const
{
    std::error_code error;
    // Reading a folder lists its names, but execute permission is needed to reach the files in it,
    // so both are asked for.
    return fs::is_directory(m_folder, error) && ::access(m_folder.c_str(), R_OK | X_OK) == 0;
}

// The 64-bit FNV-1a hash of the bytes. The result is the same in each run, so ids can be kept, but
// a renamed or moved file gets a new one. 0 is turned into 1, which leaves 0 free to mean "none",
// as in listingStamp().
uint64_t MusicFolderLibrary::persistentIdOf(const std::string& value)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : value) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash == 0 ? 1 : hash;
}

std::string MusicFolderLibrary::fileUrl(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

std::string MusicFolderLibrary::pathFromFileUrl(const std::string& url)
{
    static constexpr char kScheme[] = "file://";
    if (url.rfind(kScheme, 0) != 0)
        return {};
    std::string path;
    for (size_t i = sizeof(kScheme) - 1; i < url.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands, so "100%.mp3"
        // survives.
        if (url[i] == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2])));
            i += 2;
        } else {
            path.push_back(url[i]);
        }
    }
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return {};
    return path;
}

bool MusicFolderLibrary::isSongFile(const std::string& path) const
{
    const std::string extension = lowerExtension(path);
    return std::any_of(
        std::begin(kSongExtensions), std::end(kSongExtensions), [&](const char* song) { return extension == song; });
}

bool MusicFolderLibrary::readItem(const std::string& path, MusicLibraryItem& item) const
{
    TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Fast);
    // Bytes TagLib takes for a file but finds no audio stream in (no rate)
    // are not decodable either.
    if (file.isNull() || file.audioProperties() == nullptr || file.audioProperties()->sampleRate() <= 0) {
        // Tried before the failure is logged, since a WAV that is merely cut short can still be
        // listed as playable.
        if (readCutShortWave(path, item))
            return true;
        zo::logger::Logger::instance().logf(
            "MusicFolderLibrary: cannot read %s\n", zo::vekit::loggableText(path.c_str()).c_str());
        return false;
    }
    // Cleared so that nothing from an earlier use of the caller's item remains in fields this file
    // has no tag for.
    item = MusicLibraryItem {};
    item.assetAddress = fileUrl(path);
    item.persistentID = persistentIdOf(path);
    if (const TagLib::Tag* tag = file.tag()) {
        item.title = text(tag->title());
        item.artist = text(tag->artist());
        item.albumTitle = text(tag->album());
        item.genre = text(tag->genre());
        item.albumTrackNumber = static_cast<int32_t>(tag->track());
        item.year = static_cast<int32_t>(tag->year());
        const TagLib::PropertyMap properties = file.file()->properties();
        // Gives the first value of a property, or an empty text when the key is missing or has no
        // values.
        const auto value = [&](const char* key) {
            const auto found = properties.find(key);
            return found == properties.end() || found->second.isEmpty() ? std::string() : text(found->second.front());
        };
        item.albumArtist = value("ALBUMARTIST");
        // Reads the property because tag->track() gives just the number, while "3/12" also holds
        // the album's track count.
        parseNumberPair(value("TRACKNUMBER"), item.albumTrackNumber, item.albumTrackCount);
        item.beatsPerMinute = static_cast<float>(std::atof(value("BPM").c_str()));
    }
    if (item.title.empty())
        item.title = fs::path(path).stem().string();
    // The album artist is preferred, so the tracks of a compilation share one album id despite
    // their different artists. The line break between the names keeps "ab" + "c" apart from "a" +
    // "bc". Without an album title the id keeps its default.
    if (!item.albumTitle.empty())
        item.albumPersistentID
            = persistentIdOf((item.albumArtist.empty() ? item.artist : item.albumArtist) + '\n' + item.albumTitle);
    if (const TagLib::AudioProperties* audio = file.audioProperties())
        item.playbackDuration = audio->lengthInMilliseconds() / 1000.0;
    // Rating and play count are read from the first POPM frame of an ID3v2 tag, so only files
    // TagLib opens as MPEG get them here.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file()); mpeg && mpeg->hasID3v2Tag()) {
        const auto& frames = mpeg->ID3v2Tag()->frameListMap()["POPM"];
        if (!frames.isEmpty()) {
            if (auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frames.front())) {
                item.rating = stars(popm->rating());
                // The counter is unsigned; it is capped at the largest int32_t so that the cast
                // cannot turn it negative.
                item.playCount = static_cast<int32_t>(std::min<unsigned>(popm->counter(), 0x7fffffff));
            }
        }
    }
    return true;
}

bool MusicFolderLibrary::readCutShortWave(const std::string& path, MusicLibraryItem& item) const
{
    // TagLib refuses a WAV whose data chunk runs past the file's end; its
    // frames up to there still decode and play.
    WaveDataExtent extent;
    // A false answer leaves item untouched and logs nothing; readItem() then reports the file.
    if (!WaveDataExtent::read(path, extent) || !extent.isCutShort() || extent.heldFrames == 0)
        return false;
    zo::logger::Logger::instance().logf("MusicFolderLibrary: %s is cut short: it holds %.1f s of the %.1f s its "
                                        "header states; what it holds plays\n",
        zo::vekit::loggableText(path.c_str()).c_str(), extent.heldSeconds(), extent.statedSeconds());
    item = MusicLibraryItem {};
    item.assetAddress = fileUrl(path);
    item.persistentID = persistentIdOf(path);
    item.title = fs::path(path).stem().string();
    // The length is what the file holds, not what its header states, so it matches what can be
    // played.
    item.playbackDuration = extent.heldSeconds();
    return true;
}

// Lists each regular file under the folder once, sorted by path. Device and inode numbers identify
// files and folders, so hard links, symbolic links and loops do not lead to duplicates.
std::vector<std::string> MusicFolderLibrary::files() const
{
    using FileId = std::pair<dev_t, ino_t>;
    // A path and the links it passes through.
    struct Reached {
        std::string path;
        int links = 0;
        bool operator>(const Reached& other) const
        {
            // Fewer links come first, then the path in byte order. std::greater uses this to put
            // the smallest entry on top of the queue.
            return links != other.links ? links > other.links : path > other.path;
        }
    };
    struct stat info { };
    if (::stat(m_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    // Folders are scanned fewest links first, so that a folder reached both
    // directly and through a link is scanned where it lies.
    std::priority_queue<Reached, std::vector<Reached>, std::greater<>> folders;
    std::set<FileId> scanned;
    std::map<FileId, Reached> byFile;
    folders.push(Reached { m_folder, 0 });
    while (!folders.empty()) {
        const Reached folder = folders.top();
        folders.pop();
        // The insert fails for a folder already scanned, which is what ends a loop of links:
        // without it the walk would go round in ever longer paths.
        if (::stat(folder.path.c_str(), &info) != 0 || !scanned.insert(FileId { info.st_dev, info.st_ino }).second) {
            if (folder.links > 0)
                reportLinkNotFollowed(folder.path);
            continue;
        }
        std::error_code error;
        for (fs::directory_iterator it(folder.path, fs::directory_options::skip_permission_denied, error);
             !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string path = it->path().string();
            struct stat entry { };
            // lstat looks at the entry itself, to tell whether it is a link; for a link the stat
            // below replaces the result with that of its target.
            if (::lstat(path.c_str(), &entry) != 0)
                continue;
            const bool link = S_ISLNK(entry.st_mode);
            // A link that leads nowhere (or round other links) is left out.
            if (link && ::stat(path.c_str(), &entry) != 0)
                continue;
            // Links add up on the way down: a linked file in a folder reached through one link
            // counts 2.
            const Reached reached { path, folder.links + (link ? 1 : 0) };
            if (S_ISDIR(entry.st_mode)) {
                folders.push(reached);
            } else if (S_ISREG(entry.st_mode)) {
                // Pipes, sockets and devices are never songs: never opened.
                const auto [found, added] = byFile.try_emplace(FileId { entry.st_dev, entry.st_ino }, reached);
                // Of several names for one file the lesser stays, whatever order the folder is
                // read in: for hard links a.mp3 and b.mp3 that is a.mp3. The song's id hashes this
                // path, so a changing choice would change the id.
                if (!added && found->second > reached)
                    found->second = reached;
            }
        }
    }
    std::vector<std::string> paths;
    paths.reserve(byFile.size());
    for (const auto& [id, reached] : byFile)
        paths.push_back(reached.path);
    // The map is ordered by device and inode, which says nothing to a listener; sorting gives the
    // same order for the same paths.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void MusicFolderLibrary::reportLinkNotFollowed(const std::string& link) const
{
    const std::lock_guard<std::mutex> hold(m_reportedLock);
    // The walk runs again for each listing, so a link is logged only the first time it is met. The
    // lock guards the set when const methods run on several threads.
    if (m_reportedLinks.insert(link).second)
        zo::logger::Logger::instance().logf(
            "MusicFolderLibrary: %s leads to a folder scanned already (a loop or a second link); not followed\n",
            zo::vekit::loggableText(link.c_str()).c_str());
}

std::vector<MusicLibraryItem> MusicFolderLibrary::songs() const
{
    std::vector<MusicLibraryItem> items;
    if (!isAuthorised())
        return items;
    for (const std::string& path : files()) {
        if (!isSongFile(path))
            continue;
        MusicLibraryItem item;
        if (!readItem(path, item)) {
            // Listed without an asset address, as a protected song is: the
            // scan counts it as unplayable.
            item = MusicLibraryItem {};
            item.persistentID = persistentIdOf(path);
            item.title = fs::path(path).stem().string();
        }
        items.push_back(std::move(item));
    }
    return items;
}

uint64_t MusicFolderLibrary::listingStamp() const
{
    // 0 stands for a folder that cannot be read. It cannot be mistaken for a listing, since
    // persistentIdOf() does not return 0, and a readable folder without songs still gets the hash
    // of an empty text.
    if (!isAuthorised())
        return 0;
    std::vector<std::string> lines;
    for (const std::string& path : files()) {
        // The file a link names: a retag through the link changes it.
        struct stat info { };
        // Playlist files count too, so that an edited .m3u changes the stamp although no song did.
        if ((!isSongFile(path) && lowerExtension(path) != ".m3u") || ::stat(path.c_str(), &info) != 0)
            continue;
        // The status change time is included because it moves even when a program rewrites a file
        // at the same size and puts its modification time back.
        lines.push_back(path + '\n' + std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.'
            + std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ctim.tv_sec) + '.'
            + std::to_string(info.st_ctim.tv_nsec) + '\n');
    }
    // The walk's order is the file system's; the stamp is the listing's.
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const std::string& line : lines)
        listing += line;
    return persistentIdOf(listing);
}

std::vector<MusicLibraryPlaylist> MusicFolderLibrary::playlists() const
{
    std::vector<MusicLibraryPlaylist> lists;
    if (!isAuthorised())
        return lists;
    std::map<std::string, MusicLibraryItem> byPath;
    // Songs that could not be read have no address and are left out, so a playlist does not show
    // them. The keys are plain paths, as the entries below are looked up by path.
    for (MusicLibraryItem& item : songs())
        if (!item.assetAddress.empty())
            byPath.emplace(pathFromFileUrl(item.assetAddress), std::move(item));
    std::vector<fs::path> listFiles;
    for (const std::string& path : files())
        if (lowerExtension(path) == ".m3u")
            listFiles.emplace_back(path);
    const fs::path root(m_folder);
    for (const fs::path& file : listFiles) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            zo::logger::Logger::instance().logf(
                "MusicFolderLibrary: cannot read %s\n", zo::vekit::loggableText(file.c_str()).c_str());
            continue;
        }
        MusicLibraryPlaylist list;
        list.name = file.stem().string();
        list.persistentID = persistentIdOf(file.string());
        std::string line;
        while (std::getline(in, line)) {
            // getline leaves the carriage return of files written with Windows line ends, which
            // would otherwise become part of the file name.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Removes a UTF-8 byte order mark before the test for '#', which would not recognise a
            // first line such as "#EXTM3U" behind it.
            if (line.rfind("\xEF\xBB\xBF", 0) == 0)
                line.erase(0, 3);
            if (line.empty() || line[0] == '#')
                continue;
            fs::path entry;
            if (line.rfind("file://", 0) == 0)
                entry = pathFromFileUrl(line);
            else if (line.find("://") != std::string::npos)
                continue; // a stream or web address is not a song of the folder
            else
                entry = line[0] == '/' ? fs::path(line) : file.parent_path() / line;
            // Resolves the dots before the folder test: "../a.mp3" in /m/lists/x.m3u becomes
            // "/m/a.mp3", which is inside /m and has the form of the keys in byPath.
            entry = entry.lexically_normal();
            if (entry.empty() || !isInside(entry, root))
                continue;
            // Entries keep the playlist's order, and a song named twice appears twice. Names that
            // match no song are skipped, and a list left without songs is still returned.
            const auto found = byPath.find(entry.string());
            if (found != byPath.end())
                list.items.push_back(found->second);
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

bool MusicFolderLibrary::artwork(uint64_t persistentID, std::vector<uint8_t>& encodedImage) const
{
    encodedImage.clear();
    for (const MusicLibraryItem& item : songs()) {
        // The hash cannot be turned back into a path, so the song is found by listing all of them;
        // a call costs as much as songs().
        if (item.persistentID != persistentID || item.assetAddress.empty())
            continue;
        const std::string path = pathFromFileUrl(item.assetAddress);
        TagLib::ByteVector picture;
        // False skips the audio properties, as only the picture is wanted here.
        TagLib::FileRef file(path.c_str(), false);
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file()); mpeg && mpeg->hasID3v2Tag()) {
            // Each format keeps its covers in its own place; where a file has several, the first
            // is taken.
            const auto& frames = mpeg->ID3v2Tag()->frameListMap()["APIC"];
            if (!frames.isEmpty())
                if (auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frames.front()))
                    picture = apic->picture();
        } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file.file())) {
            const auto pictures = flac->pictureList();
            if (!pictures.isEmpty())
                picture = pictures.front()->data();
        } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.file()); mp4 && mp4->tag()) {
            const TagLib::MP4::Item covers = mp4->tag()->item("covr");
            if (covers.isValid() && !covers.toCoverArtList().isEmpty())
                picture = covers.toCoverArtList().front().data();
        }
        encodedImage.assign(picture.begin(), picture.end());
        // The search ends at the song with this id: without a picture the answer is false and
        // encodedImage stays empty.
        return !encodedImage.empty();
    }
    return false;
}

} // namespace zo::kesk
