// File names, files and directories, temporary files and the command line.
#pragma once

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

// Replaces the file `fileName` with `bytes` so that it is either wholly the old file or wholly
// the new one: the bytes go to a new file in the same directory, which is synced and renamed over
// the old one, and the directory is synced. An existing file keeps its owner, group, permissions
// and extended attributes (its access list among them), and the new file keeps none the old one
// lacked (an access list the directory's default one gave it); it is given only the ids it does
// not have already (often only the group, which a member of it may give). Where it cannot be
// given them (a user may not give a file away), or where the file has other names (hard links),
// the bytes are written into the old file itself instead, after its old bytes have gone to a
// synced journal beside it ("<name>.journal", readable and writable by whoever may read and
// write the file): without the journal nothing is written, a failure while writing puts the old
// bytes back, and a kill or crash meanwhile leaves the journal, which the next open
// (RecoverInterruptedSave) or save of the file under that name puts back. A save first does that,
// and removes the new files that killed saves of the file left beside it. A file at the journal's
// name that is not a journal to be believed (see RecoverInterruptedSave), or one the save may not
// take over, stays as it is, and a save in place then keeps its journal under a name of its own
// ("<name>.journal-" and six letters or digits), where the folder may be read (else it raises
// "... "<name>.journal" is in the way."). A file that may
// not be written (the user may not, or it has no write permission at all, which holds for the
// superuser too) is refused. A symbolic link keeps pointing where it did, and the file it points
// to is replaced. A failure leaves the old file as it was (or, where the directory could not be
// synced after the rename, the new one, which a crash may yet take back) and raises EFCreateError
// "Cannot create file "<name>". <reason>"; where the old bytes could not be put back, or their
// journal could not be removed, the journal stays and the message ends "Its old contents are
// kept in "<journal>" and are put back when it is next opened.".
void WriteFileSafely(const String& fileName, const String& bytes);

// What the next open found of a save that did not finish.
struct TSaveRecovery {
    bool Restored = false; // its old bytes were put back
    String LeftAlone;      // the first file of a journal's name that was left as it is ("" for none)
    String Reason;         // why, in a few words ("its owner may not write the file")
};

// Undoes a save of the file that was written in place and did not finish (its process was
// killed, or the machine stopped): where a journal beside it ("<name>.journal", or
// "<name>.journal-" and six letters or digits; all of them are looked at, the second kind only in a
// folder the user may read) holds the old bytes and its writer is gone, they are put back and the
// journal marked done and removed (Restored). A journal that was never completed, or is no longer
// needed, is only removed. A file of those names is believed only where it is a regular file of
// one name, owned by someone who may write the file (its owner, the user, the superuser, a member
// of its group where the group may write it, anyone where everyone may), open to changes by
// nobody else, as long as its header says, made for this very file, and whole; anything else is
// left as it is and the first such is named in LeftAlone, and the file opens as it is. Raises
// EFOpenError "Cannot open file "<name>". <reason>" where another process is still saving the
// file, or the folder cannot be read, or the old bytes could not be put back (the journal then
// stays), or the user could put them back but neither mark the journal done nor remove it, or
// more than one journal would put old bytes back (none is put back; the reason names them).
TSaveRecovery RecoverInterruptedSave(const String& fileName);
