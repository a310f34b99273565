#pragma once

// Certificate authorities and server certificates made at test time with the
// openssl command line, in a temporary folder (P-256 keys: quick to make).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace roomtest {

class TestPki {
public:
    TestPki() { EXPECT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    std::string file(const QString &name) const { return path(name).toStdString(); }

    // name.pem (self-signed CA certificate) and name.key.
    bool makeCa(const QString &name)
    {
        return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                        name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=" + name + " test CA",
                        "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"});
    }

    // name.pem (signed by ca, for the given subjectAltName entries, e.g.
    // "DNS:localhost,IP:127.0.0.1") and name.key.
    bool makeServer(const QString &name, const QString &ca, const QString &altNames)
    {
        QFile ext(path(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly)) {
            return false;
        }
        ext.write(("subjectAltName=" + altNames +
                   "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
                      .toUtf8());
        ext.close();
        return openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                        name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
               openssl({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                        "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"});
    }

    // Replaces to (a file the server reads) with a copy of from, atomically.
    bool install(const QString &from, const QString &to) const
    {
        const QString temp = path(to + ".new");
        QFile::remove(temp);
        return QFile::copy(path(from), temp) &&
               std::rename(temp.toLocal8Bit().constData(), path(to).toLocal8Bit().constData()) == 0;
    }

    bool write(const QString &to, const QByteArray &bytes) const
    {
        QFile f(path(to));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

private:
    bool openssl(const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.start("openssl", args);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": "
                          << p.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
};

} // namespace roomtest
