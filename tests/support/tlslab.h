#ifndef TLSLAB_H
#define TLSLAB_H

#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

// The lab's TLS sites: a certificate authority made at start with openssl
// (tests/lab/tls/make-certs.sh, fresh keys each time, in a temporary folder),
// its root trusted inside the lab only, and a second nginx
// (tests/lab/nginx/tls.conf.in) serving the sites on 127.0.83.0/24, ports 80
// and 443, and port 443 of the plain-http web sites (hostingSites()). Run the test under `lab-run --trust`: the root goes into the
// namespace's private copy of /etc/ssl/certs, and start() refuses to write
// anywhere else. Start it from the test's main thread; it stops when the
// object goes, and nginx is killed when the thread that started it ends.
class TlsLab
{
public:
    // One site: host name, address, and what it serves.
    struct Site
    {
        QString host;
        QHostAddress address;
        QString answer;
    };

    TlsLab();
    ~TlsLab();
    TlsLab(const TlsLab &) = delete;
    TlsLab &operator=(const TlsLab &) = delete;

    // Before start(): every site listens on the shadow of its address
    // (shadowaddress.h), ports 80 and 443, for a delaying proxy on the
    // address itself. The access log then names the shadow as the server's
    // address; certificates and names stay those of the well-known address.
    void setShadowed(bool on) { shadowed = on; }

    // Makes the certificates, trusts the root, starts nginx and waits until
    // every served address and port accepts connections. False (see
    // errorText()) when one step fails.
    bool start();
    // Stops nginx and takes the root out of the trust store again.
    void stop();
    bool isRunning() const;
    QString errorText() const { return lastError; }

    // The certificate a site presents first (its leaf), a TLS site's or a
    // hosting site's; null for a site without TLS.
    QSslCertificate leafCertificate(const QString &host) const;
    // The lab's root authority of this start.
    QSslCertificate rootCertificate() const;
    // The files a TLS site's server uses: its certificate chain as sent
    // (PEM, leaf first) and its private key (PEM, EC), for a peer of a
    // test's own that presents a site's valid certificate.
    QString certificateFile(const QString &host) const;
    QString keyFile(const QString &host) const;
    // Where make-certs.sh left this start's certificates and keys, for the
    // lab's other TLS servers (RemoteLab).
    QString certificateDirectory() const { return dir.filePath(QStringLiteral("certs")); }

    // Requests nginx has logged, one "host address \"request line\" status
    // https" line each ($https is "on" over TLS, empty otherwise).
    QStringList accessLog() const;
    QString errorLog() const;

    static const QVector<Site> &sites();
    // The plain-http web sites (NginxLab's, and the foreign one) whose port
    // 443 this nginx serves with a valid certificate of their own name
    // (and www.): a look at https after a plain-http chain finds it working.
    static const QStringList &hostingSites();
    // The site of that host name; a null address when there is none.
    static Site site(const QString &host);
    // "address host" lines for every site, as for an /etc/hosts file.
    static QString hostsLines();

private:
    bool makeCertificates();
    bool trustRoot();
    void untrustRoot();
    bool startNginx();

    QTemporaryDir dir;
    QProcess process;
    QString trustedLink;   // the hash link added to the trust folder
    QString trustedFile;
    QString lastError;
    bool shadowed = false;
};

#endif
