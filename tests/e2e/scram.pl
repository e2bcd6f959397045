#!/usr/bin/perl
# Prints the SCRAM-SHA-256 verifier of the password on the first line of
# the file FILE, as PostgreSQL stores it (RFC 5802, 4096 iterations): the
# text to give ALTER ROLE ... PASSWORD, so that the password itself never
# reaches the server.
#   usage: scram.pl FILE
use strict;
use warnings;
use Digest::SHA qw(hmac_sha256 sha256);
use MIME::Base64 qw(encode_base64);

open(my $file, '<', $ARGV[0]) or die "cannot read $ARGV[0]: $!\n";
my $password = <$file>;
close($file);
defined($password) or die "$ARGV[0] is empty\n";
$password =~ s/\r?\n\z//;

open(my $random, '<:raw', '/dev/urandom') or die "cannot read /dev/urandom: $!\n";
read($random, my $salt, 16) == 16 or die "short read of /dev/urandom\n";
close($random);

my $iterations = 4096;
my $block = hmac_sha256($salt . pack('N', 1), $password);
my $salted = $block;
for (2 .. $iterations) {
  $block = hmac_sha256($block, $password);
  $salted ^= $block;
}
my $stored_key = sha256(hmac_sha256('Client Key', $salted));
my $server_key = hmac_sha256('Server Key', $salted);
printf("SCRAM-SHA-256\$%d:%s\$%s:%s\n", $iterations, encode_base64($salt, ''), encode_base64($stored_key, ''),
  encode_base64($server_key, ''));
