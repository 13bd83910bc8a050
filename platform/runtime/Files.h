// File names, files and directories, temporary files and the command line.
#pragma once

#include <sys/types.h>

#include "platform/runtime/RtlTypes.h"
#include "platform/runtime/WinTypes.h"

constexpr char PathDelim = '/';

// The directory part of a file name, up to and including the last '/' ("" when none).
String ExtractFilePath(const String& fileName);
// The directory part without its trailing '/', except for the root itself ("/a" gives "/").
String ExtractFileDir(const String& fileName);
// The part after the last '/'.
String ExtractFileName(const String& fileName);
// The extension with its dot ("a/b.txt" gives ".txt"); "" when the name part has no dot.
String ExtractFileExt(const String& fileName);
// Replaces the extension of the name part, or appends one when there is none.
String ChangeFileExt(const String& fileName, const String& extension);
String IncludeTrailingPathDelimiter(const String& path);
String ExcludeTrailingPathDelimiter(const String& path);

// True for an existing file that is not a directory (symbolic links are followed).
bool FileExists(const String& fileName);
bool DirectoryExists(const String& directory);
// Creates the directory and the missing ones above it; true when it exists afterwards.
bool ForceDirectories(const String& directory);
bool DeleteFile(const String& fileName);
// Renames or moves a file; fails, like a move, when the new name already exists.
bool RenameFile(const String& oldName, const String& newName);

// The temporary directory ($TMPDIR, else /tmp) with a trailing '/'. Returns the length copied
// without the terminating zero, or, when the buffer is too small, the size it needs including
// the zero (and copies nothing); 0 on failure.
DWORD GetTempPathA(DWORD bufferSize, char* buffer);
// Forms path + '/' + the first three characters of prefix + a hexadecimal number + ".TMP" in
// buffer, which must hold 260 characters. With unique = 0 a number is chosen so that the name
// is new and the empty file is created; otherwise the name is formed from unique's low 16 bits
// and nothing is created. Returns the number used, or 0 on failure.
UINT GetTempFileNameA(const char* pathName, const char* prefix, UINT unique, char* buffer);

// The command line as the program's main received it.
void SetCommandLine(int argc, const char* const* argv);
// ParamStr(0) is the full path of the running program; 1..ParamCount() the arguments; any
// other index gives "".
String ParamStr(Integer index);
Integer ParamCount();
// The program's directory with its trailing '/'.
String GetProgramDir();
// The user's home folder: $HOME, else the one the password database names, else "/tmp".
String GetHomeDir();
// The user's folder of this program's own files (its settings, the registry file),
// with its trailing '/': "kov571" in $XDG_CONFIG_HOME when that is an absolute path, else in
// ~/.config. Nothing is created.
String GetUserConfigDir();

// Makes a write past the process's file size limit (RLIMIT_FSIZE, a quota of sorts) fail with
// "File too large", as a full disk fails it, instead of ending the process with SIGXFSZ: a save
// then keeps the old file and says why. The program calls it once at start-up.
void TreatFileSizeLimitAsWriteError();

// Which file a name stood for when it was opened or saved. An inode number is given to a new file
// as soon as it is free, so it is told apart by when it was made too, where the file system keeps
// that (most do), else by its inode's generation, which is given anew with the number (ext2, ext3,
// ext4 and XFS tell it), unless it is held open (TOpenedFile).
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t BornSeconds = 0;
    std::uint32_t BornNanoseconds = 0;
    bool Born = false; // the file system keeps when it was made
    std::uint32_t Generation = 0;
    bool Generated = false; // the file system told its inode's generation
    bool Known() const { return Inode != 0; }
    bool operator==(const TFileIdentity&) const = default;
};

// The handle by which a file system knows a file (name_to_handle_at), where it gives one (ext2, ext3,
// ext4, XFS, tmpfs and NFS do): it carries the inode's generation there, so that a file made under the
// number of one deleted has another handle, whichever machine deleted the one and made the other.
struct TFileHandle {
    bool Given = false;
    int Type = 0;
    String Bytes;
    bool operator==(const TFileHandle&) const = default;
};

// The file that was opened or last saved under a name, held open from then on (O_PATH and
// close-on-exec: nothing is read or written through it, and it takes no lock) until another is
// held or it is closed, so that its inode, and with it its number, is given to no other file made
// on this machine meanwhile. A file system shared over the network may give the number to a file
// that another machine made after it deleted the file, which holding it here does not stop: a name
// that leads to the same device and inode number leads to that very file where their handles are
// the same too, or, where the file system gives no handles, on the strength of the number alone.
// Its disk stays busy while it is held.
class TOpenedFile {
public:
    TFileIdentity Identity; // unknown for none; where held, that of the file held

    TOpenedFile() = default;
    ~TOpenedFile();
    TOpenedFile(TOpenedFile&& other) noexcept;
    TOpenedFile& operator=(TOpenedFile&& other) noexcept;
    TOpenedFile(const TOpenedFile&) = delete;
    TOpenedFile& operator=(const TOpenedFile&) = delete;

    bool Held() const { return FFd >= 0; }
    // The held file's handle, taken from the descriptor held when it was taken (none Given where
    // nothing is held, or the file system gives none).
    const TFileHandle& Handle() const { return FHandle; }
    // Becomes the file `identity`, held open as `fd` (which it takes over; -1 holds nothing), and
    // lets go of the one held before.
    void Take(const TFileIdentity& identity, int fd);
    // Lets go of the file: none afterwards.
    void Close() { Take(TFileIdentity{}, -1); }

private:
    int FFd = -1;
    TFileHandle FHandle;
};

// What a save may write at a name, and what the name may lead through.
enum class TNameRule {
    Data,     // a Save of the program's data file that was opened (or of whatever file is at the
              // name): it writes that file, whoever's it is
    SaveAs,   // data saved under a name (Save As, or a Save of data that have no file yet): no file
              // but the user's own is written
    Document, // files of reports: as SaveAs; besides, a link at the name that leads to no file is
              // never followed to make one
};

// Replaces the file `fileName` with `bytes` so that it is either wholly the old file or wholly
// the new one: the bytes go to a new file in the same directory, which is synced and renamed over
// the old one, and the directory is synced. An existing file keeps its owner, group, permissions
// and extended attributes (its access list among them, read from the old file without following a
// link), and the new file keeps none the old one lacked (an access list the directory's default
// one gave it); it is given only the ids it does not have already (often only the group, which a
// member of it may give). The new file's name is noted in the user's state folder before it is
// made, and a later save removes a new file that a killed save left. Where a new file cannot be
// given the old one's ids or attributes (a user may not give a file away), or where the file has
// other names (hard links), the bytes are written into the old file itself instead, after its old
// and new bytes have gone to a synced journal in the user's own state folder
// ($XDG_STATE_HOME/kov571, else ~/.local/state/kov571; see SaveJournal.h): where that folder is
// not the user's own with the mode 0700, or the journal cannot be written there, the save is
// refused ("... Its journal cannot be kept in "<folder>": <reason>."), the file untouched; a
// failure while writing puts the old bytes back, and a kill or crash meanwhile leaves the journal,
// which the next open (RecoverInterruptedSave) or save of the file, under any of its names, settles.
// A save first does that; where it sets a journal aside that no longer fits the file (damaged, of a file
// that is gone, or the file written since), it writes nothing and says so ("... A save that did not
// finish left a journal that no longer fits the file: <why>. Nothing was written; its journal was set
// aside as "<journal>", ..., and a save now writes the file."). The name is followed once, and the
// file it leads to opened once: every later read, lock, write and check goes through that descriptor,
// and the name is used again only
// for the rename that replaces the file and for the last check that it still leads to what the
// save wrote. A name that leads to anything but a file (a folder, a pipe, a device) is refused
// ("It is a pipe, not a file."). Saves of a file exclude each other whatever a reader locks (see
// SaveJournal.h): another's save under way, or a program holding both kinds of lock, is waited for
// a few seconds in all, then a save in place is refused ("It is being saved or locked by another
// program.") and a replacing one renames all the same. A save is done only where the file it wrote
// holds its bytes whole once synced, and, looked at last, its name still leads to that file ("The
// file was replaced or moved while it was being saved."). A file
// that may not be written (the user may not, or it has no write permission at all, which holds
// for the superuser too) is refused. A symbolic link keeps pointing where it did, and the file it
// points to is replaced. A failure leaves the old file as it was (or, where the directory could
// not be synced after the rename, the new one, which a crash may yet take back) and raises
// EFCreateError "Cannot create file "<name>". <reason>"; where the old bytes could not be put
// back the journal stays and the message ends "Its old contents are kept in "<journal>" and are
// put back when it is next opened.".
// Only a Save (TNameRule::Data) writes another user's file. Save As and a document write no file but
// the user's own: another user's, whatever its mode, there
// before or put at the name meanwhile (a free name is taken by the new file only while it is free;
// one taken meanwhile is judged afresh), is replaced by a new file of the user's, with the umask's
// permissions, its group's and others' narrowed to the old file's (its owner's stay the umask's, so that
// the user may go on saving it), and none of its ids or attributes; where the folder lets only
// its owner replace it (the sticky bit), or lets the user make no file, that is refused ("It is a file
// of U's in a folder where only its owner may replace it." / "... where you may not make a file."; where the
// name is a link, "It is a link to a file of U's ..." or, another user's link, "It is a link of L's to a file
// of U's ...").
// The user's own file of several names is written in place.
// A file system that keeps no mode of each file's own (FAT) may refuse to give the new file the old
// one's mode: where it has it all the same the file is replaced, else written in place.
// With `file` given and known (a Save of the file that was opened), a name that now leads to
// another file (another inode, or one made at another time under the same number) is refused ("It is no
// longer the file that was opened (it is now a link of U's to "T" / a file of U's); Save As saves over it.",
// or "...; Save As saves the data under another name." where another user's link leads there, which Save As
// does not follow). A file held open (TOpenedFile) is the file at the name where that has its device and
// inode number, and its handle where the file system gives handles (where then the name's file gives none,
// the save is refused with the system's reason); a file not held (a TFileIdentity alone), whose number may
// have been given to a file made since, only where their birth times are the same too, where the file
// system keeps them, else their inodes' generations: where it tells neither, the save is refused ("The
// program cannot tell whether it is still the file that was opened: ...; Save As saves over it."). Otherwise
// (Save As, a new name, files of reports) a symbolic link, at the name or anywhere on its path, is followed
// only where it is the user's own or root's ("It leads through "L", a link of U's to "T", and another user's
// link is not followed."); for a document, a link at the name that leads to no file is not followed to make
// one ("It is a link of U's to "T", which leads to no file, and a link is not followed to make one."). `file`
// is then set to the file the name stands for once the save has written or renamed it, even where the save
// fails after that; a TOpenedFile holds that file from then on (where it cannot, it holds none).
void WriteFileSafely(const String& fileName, const String& bytes, TFileIdentity* file = nullptr,
                     TNameRule rule = TNameRule::Data);
void WriteFileSafely(const String& fileName, const String& bytes, TOpenedFile& file,
                     TNameRule rule = TNameRule::Data);

// Notes that the user chose in a file dialog to save under `fileName` what is there now, a free name or the
// file the question "... already exists" then names (held open): the next Save As or document saved under
// that name replaces no other file (a file put there since refuses it). Whether a file is there, and whose.
bool ChooseToSave(const String& fileName, uid_t* owner = nullptr);

// Raises the EFCreateError that WriteFileSafely(fileName, ..., nullptr, rule) raises for the name
// itself (another user's link on its way, a link that leads to no file for a document, a folder or
// anything else that is not a file, a file or folder that may not be written, another user's file
// that the folder does not let Save As or a document replace), without making or changing anything.
void CheckFileCanBeWritten(const String& fileName, TNameRule rule = TNameRule::Data);

// Why the old bytes of a killed save were not put back when they were due.
enum class TPutBackLeft {
    None,
    NotWritable, // the user may not write the file now
    Held,        // another program holds the file (its lock)
    StateFolder, // the user's state folder is no longer the user's alone (another's, or open to others
                 // by its mode or an access list): nothing in it is believed
    Failed,      // writing them failed, or the state folder could not be looked at (Why)
    // The user's state folder is the user's alone but its mode is not 0700, and nothing in it is
    // believed either:
    StateFolderNotWritable, // the mode lets the user make no name in it (0500)
    StateFolderMode,        // any other mode (a special bit)
    // The mode lets the user not read or search it (0300, 0100, 0600): no journal could be looked
    // for, and a save of the file may have been interrupted (Kept is "").
    StateFolderNotReadable,
    // It lies in a folder the user may not search (StateAbove, of the mode StateMode, another user's
    // where StateOwner names one): no journal could be looked for either (Kept is "").
    StateFolderUnreachable,
    // The file system tells neither when a file was made nor its inode's generation, and the journal
    // recorded neither: whether the file is still the one that save was writing cannot be told (its
    // number may have gone to a file made since); or the journal was written on another mount of the
    // file's disk, or of a copy of it, and nothing tells that this is that disk and the file at that path,
    // or a file at that path fits it as well (Why says which).
    CannotTell,
};

// A journal that no longer fits its file, set aside where nothing reads it again.
struct TJournalAside {
    String Journal;       // where it went ("" for none)
    bool Damaged = false; // it is damaged; else the file was written since its save
    bool Gone = false;    // the file it was written for is gone: its inode number is this file's now
    bool NotHeld = false; // the file does not hold what its save, which read it back otherwise, wrote
    String Before, After; // the file's bytes before and after its save, as data files of their own
                          // beside it ("" where they could not be read or written, and for a
                          // damaged journal, whose contents are not believed)
};

// What the next open found of a save that did not finish.
struct TSaveRecovery {
    // The file judged and read, held open through the descriptor it was judged by (unknown and not
    // held where it could not be opened).
    TOpenedFile File;
    // A journal of a save of the user's was found, but the savers' exclusion could not be had
    // (another's save under way, a program holding both kinds of lock): nothing was put back, and
    // HeldJournal, the journal, stays for a later open (Torn says where its old bytes were due).
    bool Held = false;
    String HeldJournal;
    bool Restored = false; // its old bytes were put back
    String LeftAlone;      // where a journal that no longer fits the file was set aside ("" for none)
    String Reason;         // why, in a few words ("the file was written since")
    TJournalAside Aside;   // the journal set aside, with its contents
    // A save of the user's that did not finish left the file as it is (it may be half-written):
    // why its old bytes were not put back, and the journal that keeps them.
    TPutBackLeft Torn = TPutBackLeft::None;
    String Kept;
    String Why;            // for Failed, the system's reason; for the state folder's, the folder
    String StateMode;      // for the state folder's, its mode ("0300"), or that of the folder above it
    String StateAbove;     // for StateFolderUnreachable, the folder above it that may not be searched,
    String StateOwner;     // and its owner's name where it is another user's ("" for the user's own)
    bool Read = false;     // Contents holds the file's first bytes (see RecoverInterruptedSave)
    String Contents;
};

// Settles the user's journal of a save of the file that was written in place and did not finish
// (its process was killed, or the machine stopped), found by the file's identity whatever name it
// is opened by: where the file holds what such a save leaves (every 512-byte block the old bytes
// or the new, its length between theirs) its old bytes are put back (Restored); where it holds
// the old or the new bytes the journal goes (that of a save whose file read back otherwise, only by the
// new bytes: anything else it is set aside for, Aside.NotHeld); anything else was written since, and the
// journal is set aside, not removed, and named in LeftAlone (Aside, with the file's bytes before and after
// that save written beside it as data files), as is a damaged journal (whose contents are not
// believed, and not written out); a journal never completed is removed. A save of the user's still at work on
// the file leaves the journal to a later open, as does the savers' exclusion held by another (a save under
// way, a program holding both kinds of lock), waited for a few seconds (Held). Where the old bytes are due
// but cannot go back now (the user may not write the file, the exclusion is held by another, the state folder
// is no longer the user's alone or has a mode other than 0700, the journal cannot be written, a write fails)
// the open goes on with the file as it is, and Torn says why and Kept names the journal, which stays; so it
// does where the journal is of that file's inode number but neither it nor the file system tells a birth
// time or a generation that says it is still that very file, or where it was written on another mount and
// nothing tells that the file is the one at the path it recorded, or a file there fits it as well
// (CannotTell: Why says why); a save of the file then writes nothing and sets the journal aside, but
// where a file there fits it as well writes the file and leaves the journal for that one. A journal goes
// only on the mount its save saw; elsewhere (the disk mounted again, a copy of it) one whose old bytes went
// back is kept. A journal of a file that is gone (its inode number is this file's now, on the same mount)
// is set aside, as one of a file written since is, and named in LeftAlone (Aside.Gone). Where the state
// folder's mode lets the user not read or search it, or it lies in a folder the user may not search, no
// journal is looked for, and Torn says so (StateFolderNotReadable, StateFolderUnreachable). Raises
// EFOpenError "Cannot open file "<name>". <reason>" only where the journal or the file cannot be read. With
// `most` above 0 the file's first `most` bytes are then read into Contents (Read) through the descriptor the
// journal was judged and put back by, so that the open reads the file it judged, not another put at its name
// meanwhile; where the file cannot be opened or read that way, or the name leads to no file or to anything
// but a file (which is never opened: a pipe would hold the program up), EFOpenError says why ("It is a pipe,
// not a file."). With `most` 0 those raise nothing and nothing is read.
TSaveRecovery RecoverInterruptedSave(const String& fileName, std::size_t most = 0);
