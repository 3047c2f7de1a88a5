// This copy's key file: made private, read back, repaired, moved aside, never trusted blindly.
#include "platform/crypto/TIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// RFC 8032's first test key; its fingerprint was worked out from the SubjectPublicKeyInfo bytes
// by hand (302a300506032b6570032100 and the public key), with an independent SHA-256.
const QByteArray Rfc8032Key = "-----BEGIN PRIVATE KEY-----\n"
                              "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
                              "-----END PRIVATE KEY-----\n";
const QString Rfc8032Fingerprint = "A3R73D62FG5WBK2ZKV66MHW3BLWNWIYRGS7DBZ23IVPY4G3ZF6UQ";

mode_t ModeOf(const QString& path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

void Write(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

} // namespace

TEST(Identity, AKeyIsMadePrivateOnceAndReadBackTheSame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/Identity.key"); // the folder is made too
    const mode_t before = ::umask(0); // even a permissive umask leaves it the user's alone
    const TIdentity made = TIdentity::Load(path);
    ::umask(before);
    ASSERT_TRUE(made.Usable()) << made.Notice().toStdString();
    EXPECT_TRUE(made.Notice().isEmpty());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(made.FingerprintText().size(), 52);
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files), QStringList{"Identity.key"});
    const TIdentity again = TIdentity::Load(path);
    ASSERT_TRUE(again.Usable());
    EXPECT_EQ(again.Fingerprint(), made.Fingerprint());
}

TEST(Identity, TheFingerprintIsTheSha256OfThePublicKeyAndARepairKeepsIt)
{
    // Others could read the file: it is made private again, and the key stays the same.
    QTemporaryDir dir;
    const QString path = dir.filePath("Identity.key");
    Write(path, Rfc8032Key, 0644);
    const TIdentity known = TIdentity::Load(path);
    ASSERT_TRUE(known.Usable());
    EXPECT_EQ(known.FingerprintText(), Rfc8032Fingerprint);
    EXPECT_EQ(known.ShortText(), "A3R7 3D62 FG5W BK2Z KV66 MHW3 BI");
    EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(Identity, ABrokenFileIsMovedAsideAndANewKeyMade)
{
    for (const QByteArray& broken :
         {QByteArray("not a key"), QByteArray(), QByteArray(200000, 'x'),
          // A key, but not an Ed25519 one: a P-256 key would sign with the wrong algorithm.
          QByteArray("-----BEGIN PRIVATE KEY-----\n"
                     "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQggitFwI/L1hu9nAYJ\n"
                     "fmw5wOxHbwdA1CGAyEYhM8eoXUChRANCAAQEGrOTI/jbGfP01xfTwgAF3TpM8vX8\n"
                     "7r/c7iAO90Of60Joz7jDGVNKbPDBNB7gJ5NKCtBO+nSW3WRl4j8XTf6S\n"
                     "-----END PRIVATE KEY-----\n")}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("Identity.key");
        Write(path, broken, 0600);
        const TIdentity fresh = TIdentity::Load(path);
        ASSERT_TRUE(fresh.Usable());
        EXPECT_TRUE(fresh.Notice().contains("a new one was made")) << fresh.Notice().toStdString();
        const QStringList aside =
            QDir(dir.path()).entryList({"Identity.key.broken-*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), broken) << "nothing of the old file is lost";
        EXPECT_EQ(TIdentity::Load(path).Fingerprint(), fresh.Fingerprint());
    }
}

TEST(Identity, AFileThatIsNotOneOfItsOwnIsNotTrusted)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere.key");
    Write(target, Rfc8032Key, 0600);
    const QString link = dir.filePath("Identity.key");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
    const TIdentity linked = TIdentity::Load(link);
    EXPECT_FALSE(linked.Usable());
    EXPECT_TRUE(linked.Notice().contains("not encrypted")) << linked.Notice().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "left as it was";

    const QString folder = dir.filePath("folder.key");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(TIdentity::Load(folder).Usable());
}
