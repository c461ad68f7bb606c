#!/usr/bin/env python3
"""Writes CSV files as other programs do, with Python's csv module, into the
folder given as the first argument: Kontaktei's own columns in awkward forms
(a byte order mark and every field quoted; ';' in Windows-1252 with LF line
ends; tabs), and the header lines of Google Contacts, Outlook (German and
English) and Thunderbird."""
import csv
import sys

d = sys.argv[1]
own = [
    ["Anrede", "Zusatz", "Name", "Vorname", "Straße", "Nr.", "PLZ", "Ort", "Telefon", "Handy",
     "Telefon dienstlich", "Fax", "E-Mail", "Land", "Geburtsdatum"],
    ["Frau", 'Hof "hinten", links\nzweite Zeile', "Müller", "Anna", "Hauptstraße", "12a", "10115", "Berlin",
     "030 1", "0171 2", "", "", "anna@example.org", "Deutschland", "15.03.1980"],
    ["", "", "Schulz; Meier", "Bernd", "", "", "", "", "", "", "", "", "", "", ""],
]
with open(d + "/bom_all.csv", "w", newline="", encoding="utf-8-sig") as f:
    csv.writer(f, quoting=csv.QUOTE_ALL).writerows(own)
with open(d + "/semi_1252.csv", "w", newline="", encoding="cp1252") as f:
    csv.writer(f, delimiter=";", lineterminator="\n").writerows(own)
with open(d + "/tab.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f, dialect="excel-tab").writerows(own)

presets = {
    "google.csv": [
        ["Name", "Given Name", "Family Name", "Birthday", "Notes", "E-mail 1 - Type", "E-mail 1 - Value",
         "Phone 1 - Type", "Phone 1 - Value", "Phone 2 - Type", "Phone 2 - Value", "Address 1 - Type",
         "Address 1 - Street", "Address 1 - City", "Address 1 - Postal Code", "Address 1 - Country"],
        ["Anna Müller", "Anna", "Müller", "1980-03-15", "", "* Home", "anna@example.org", "Mobile",
         "0171 2 ::: 0172 3", "Home", "030 1", "Home", "Hauptstraße 12a", "Berlin", "10115", "Deutschland"],
    ],
    "outlook_de.csv": [
        ["Anrede", "Vorname", "Weitere Vornamen", "Nachname", "Suffix", "Firma", "Straße privat", "Ort privat",
         "Postleitzahl privat", "Land/Region privat", "Telefon privat", "Mobiltelefon", "Telefon geschäftlich",
         "Fax privat", "Fax geschäftlich", "E-Mail-Adresse", "Geburtstag", "Notizen", "Priorität"],
        ["Frau", "Anna", "", "Müller", "", "", "Hauptstraße 12a", "Berlin", "10115", "Deutschland", "030 1",
         "0171 2", "", "", "030 9", "anna@example.org", "15.3.1980", "", "Normal"],
    ],
    "outlook_en.csv": [
        ["Title", "First Name", "Middle Name", "Last Name", "Suffix", "Company", "Home Street", "Home City",
         "Home Postal Code", "Home Country/Region", "Home Phone", "Mobile Phone", "Business Phone", "Home Fax",
         "Business Fax", "E-mail Address", "Birthday", "Notes", "Priority"],
        ["Frau", "Anna", "", "Müller", "", "", "Hauptstraße 12a", "Berlin", "10115", "Deutschland", "030 1",
         "0171 2", "", "", "030 9", "anna@example.org", "3/15/1980", "", "Normal"],
    ],
    "thunderbird.csv": [
        ["First Name", "Last Name", "Display Name", "Nickname", "Primary Email", "Secondary Email", "Work Phone",
         "Home Phone", "Fax Number", "Pager Number", "Mobile Number", "Home Address", "Home Address 2",
         "Home City", "Home State", "Home ZipCode", "Home Country", "Birth Year", "Birth Month", "Birth Day",
         "Notes"],
        ["Anna", "Müller", "Anna Müller", "", "anna@example.org", "", "", "030 1", "", "", "0171 2",
         "Hauptstraße 12a", "", "Berlin", "", "10115", "Deutschland", "1980", "3", "15", ""],
    ],
}
for name, rows in presets.items():
    with open(d + "/" + name, "w", newline="", encoding="utf-8") as f:
        csv.writer(f).writerows(rows)
